/*
 * Expands segmented lookup table data into a flat table of 16-bit entries. ExpandSegments walks a
 * run of segments and ExpandSegment decodes one, appending to the shared table or, for an indirect
 * segment, recursing into a run elsewhere in the data. Each loop stops once the table has the
 * requested size.
 */
#include "image/render/segmented_lut.h"

#include <algorithm>

#include "frame/error.h"

namespace halvane {
namespace {

// The values are compared with words read from the data, so their order matters.
enum class Opcode : std::uint16_t { Discrete, Linear, Indirect };

// Far beyond what a table of 65536 entries can need.
constexpr int DeepestNesting = 16;
constexpr int MostSegments = 1 << 20;

class SegmentExpander {
public:
    SegmentExpander(const CDataElement& data, std::size_t size)
        : data_(data), words_(data.CountOf<std::uint16_t>()), size_(size) {}

    std::vector<std::uint16_t> Expand() && {
        ExpandSegments(0, MostSegments, 0);
        // Expansion never goes past the requested size, so this can only pad with zeros.
        table_.resize(size_);
        return std::move(table_);
    }

private:
    void ExpandSegments(std::size_t position, int count, int depth) {
        // No segment that adds anything is shorter than three words.
        for (; count > 0 && table_.size() < size_ && position + 2 < words_; --count) {
            // The count runs over all nesting levels together, since a few nested references could
            // otherwise multiply into an enormous number of segments.
            if (depth > DeepestNesting || ++segmentsRead_ > MostSegments) {
                ThrowDicomError(Error::System, "Bad segmented table offset");
            }
            position = ExpandSegment(position, depth);
        }
    }

    /// Returns the position of the next segment.
    std::size_t ExpandSegment(std::size_t position, int depth) {
        const int length = Word(position + 1);
        const std::size_t body = position + 2;
        switch (static_cast<Opcode>(Word(position))) {
            case Opcode::Discrete:
                AddDiscrete(body, length);
                return body + length;
            case Opcode::Linear:
                AddLinear(Word(body), length);
                return body + 1;
            case Opcode::Indirect: {
                // The low word comes first, and the offset is in bytes: words 0x0010 and 0x0001
                // make 0x10010, which is word 32776.
                const std::uint32_t byteOffset = Word(body) | std::uint32_t{Word(body + 1)} << 16;
                ExpandSegments(byteOffset / 2, length, depth + 1);
                return body + 2;
            }
        }
        ThrowDicomError(Error::System, "Bad segmented table opcode");
    }

    void AddDiscrete(std::size_t position, int length) {
        const std::size_t end = std::min(position + length, words_);
        for (; position < end && table_.size() < size_; ++position) {
            table_.push_back(Word(position));
        }
    }

    // The line starts from the last entry without repeating it: from 10 to 20 in 4 steps adds 12,
    // 15, 17 and 20. A length of 0 never reaches the division, and 64-bit arithmetic holds the
    // product of step and difference.
    void AddLinear(std::int64_t end, int length) {
        const std::int64_t start = table_.empty() ? 0 : table_.back();
        for (int step = 1; step <= length && table_.size() < size_; ++step) {
            table_.push_back(static_cast<std::uint16_t>(start + step * (end - start) / length));
        }
    }

    std::uint16_t Word(std::size_t position) const { return data_.GetBinary<std::uint16_t>(position); }

    const CDataElement& data_;
    std::size_t words_;
    std::size_t size_;
    std::vector<std::uint16_t> table_;
    int segmentsRead_ = 0;
};

}  // namespace

std::vector<std::uint16_t> ExpandSegmentedLUT(const CDataElement& data, std::size_t size) {
    return SegmentExpander(data, size).Expand();
}

}  // namespace halvane
