#include "codec/rle.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codec/byte_reader.h"

namespace halvane {
namespace {

constexpr std::size_t MaxSegments = 15;

struct Header {
    std::uint32_t segmentCount;
    std::array<std::uint32_t, MaxSegments> offsets;
};

constexpr std::uint8_t NoOperation = 0x80;
constexpr std::size_t LongestRun = 128;
constexpr std::size_t VectorSize = sizeof(__m128i);

/// Runs are moved in whole vectors, so a buffer goes on for this much after the last place where one can begin.
constexpr std::size_t RunSlack = LongestRun + VectorSize;

__m128i Load(const std::uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

void Store(std::uint8_t* to, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

std::size_t SegmentCount(const FrameLayout& layout) {
    const auto count = static_cast<std::size_t>(layout.BytesPerPixel());
    if (count == 0 || count > MaxSegments) {
        throw CodecError(CodecFault::RleSegmentCount);
    }
    return count;
}

/// Where a segment's first byte lies in the native frame. A sample's most significant byte has the first segment.
std::size_t Origin(const FrameLayout& layout, std::size_t segment) {
    const std::size_t size = layout.BytesPerSample();
    const std::size_t sampleDistance = size * (layout.planar ? layout.PixelCount() : 1);
    return segment / size * sampleDistance + (size - 1 - segment % size);
}

/// Expands the run at `in`, and moves both pointers past it. Reads and writes up to RunSlack bytes.
/// Literal and replicate runs share one path, because noisy images switch between them unpredictably.
inline void ExpandRun(const std::uint8_t*& in, std::uint8_t*& out) {
    const auto code = static_cast<std::int8_t>(in[0]);
    if (in[0] == NoOperation) [[unlikely]] {
        ++in;
        return;
    }
    const int replicates = code >> 7;
    const std::size_t length = (code ^ replicates) - replicates + 1;
    const __m128i mask = _mm_set1_epi32(replicates);
    const __m128i value = _mm_and_si128(mask, _mm_set1_epi8(static_cast<char>(in[1])));
    std::size_t done = 0;
    do {
        Store(out + done, _mm_or_si128(value, _mm_andnot_si128(mask, Load(in + 1 + done))));
        done += VectorSize;
    } while (done < length);
    in += 2 + (code & ~replicates);
    out += length;
}

/// Gives out a segment's bytes in strips that stay in the processor's cache, and zeros once the source has ended.
class SegmentReader {
public:
    static constexpr std::size_t StripSize = 4096;

    /// Some writers' offsets are a little out, so only the end of the source ends a segment.
    SegmentReader(std::span<const std::uint8_t> source, std::size_t offset)
        : rest_(source.subspan(std::min(offset, source.size()))) {}

    /// Valid until the next call.
    const std::uint8_t* Read(std::size_t count) {
        std::memmove(strip_.data(), strip_.data() + given_, filled_ - given_);
        const std::uint8_t* in = rest_.data();
        const std::uint8_t* const inEnd = in + rest_.size();
        std::uint8_t* out = strip_.data() + (filled_ - given_);
        std::uint8_t* const outEnd = strip_.data() + count;
        while (out < outEnd && static_cast<std::size_t>(inEnd - in) >= RunSlack) {
            ExpandRun(in, out);
        }
        rest_ = {in, inEnd};
        while (out < outEnd && !rest_.empty()) {
            out = ExpandRunNearEnd(out);
        }
        if (out < outEnd) {
            out = std::fill_n(out, outEnd - out, std::uint8_t{0});
        }
        filled_ = out - strip_.data();
        given_ = count;
        return strip_.data();
    }

private:
    std::uint8_t* ExpandRunNearEnd(std::uint8_t* out) {
        std::array<std::uint8_t, RunSlack> padded{};
        std::ranges::copy(rest_, padded.begin());
        const std::uint8_t* in = padded.data();
        ExpandRun(in, out);
        rest_ = rest_.subspan(std::min<std::size_t>(in - padded.data(), rest_.size()));
        return out;
    }

    std::span<const std::uint8_t> rest_;
    std::size_t filled_ = 0;
    std::size_t given_ = 0;
    std::array<std::uint8_t, StripSize + RunSlack> strip_{};
};

void Scatter(const std::uint8_t* from, std::size_t count, std::uint8_t* to, std::size_t step) {
    if (step == 1) {
        std::memcpy(to, from, count);
        return;
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < count; ++i) {
        to[i * step] = from[i];
    }
}

void JoinWords(const std::uint8_t* high, const std::uint8_t* low, std::size_t count, std::uint8_t* words) {
    std::size_t i = 0;
    for (; i + VectorSize <= count; i += VectorSize) {
        const __m128i lows = Load(low + i);
        const __m128i highs = Load(high + i);
        Store(words + 2 * i, _mm_unpacklo_epi8(lows, highs));
        Store(words + 2 * i + VectorSize, _mm_unpackhi_epi8(lows, highs));
    }
    for (; i < count; ++i) {
        words[2 * i] = low[i];
        words[2 * i + 1] = high[i];
    }
}

void DecodeSegments(std::span<const std::uint8_t> source, const Header& header, const FrameLayout& layout,
                    std::span<std::uint8_t> frame) {
    std::vector<SegmentReader> segments;
    segments.reserve(header.segmentCount);
    for (const std::uint32_t offset : std::span(header.offsets).first(header.segmentCount)) {
        segments.emplace_back(source, offset);
    }

    const std::size_t pixels = layout.PixelCount();
    const auto step = static_cast<std::size_t>(layout.PixelStep());
    const bool wholeWords = layout.BytesPerSample() == 2 && step == 2;
    for (std::size_t first = 0; first < pixels; first += SegmentReader::StripSize) {
        const std::size_t count = std::min(SegmentReader::StripSize, pixels - first);
        std::uint8_t* const strip = frame.data() + first * step;
        for (std::size_t i = 0; i < segments.size(); i += wholeWords ? 2 : 1) {
            if (wholeWords) {
                JoinWords(segments[i].Read(count), segments[i + 1].Read(count), count, strip + Origin(layout, i + 1));
            } else {
                Scatter(segments[i].Read(count), count, strip + Origin(layout, i), step);
            }
        }
    }
}

/// For writers that pack the bytes of a 16-bit frame into one segment, in the order of memory.
void RescueSingleSegment(std::span<const std::uint8_t> source, const Header& header, const FrameLayout& layout,
                         std::span<std::uint8_t> frame) {
    constexpr int MostBytesPerPixel = 4;
    const int bytesPerPixel = std::min(MostBytesPerPixel, layout.BytesPerPixel());
    const FrameLayout plainBytes{.columns = layout.columns * bytesPerPixel, .rows = layout.rows};
    std::ranges::fill(frame.subspan(plainBytes.FrameSize()), std::uint8_t{0});
    DecodeSegments(source, header, plainBytes, frame);
}

void Gather(const std::uint8_t* from, std::size_t step, std::size_t count, std::uint8_t* to) {
    if (step == 1) {
        std::memcpy(to, from, count);
        return;
    }
    std::size_t i = 0;
    if (step == 2) {
        const __m128i evenBytes = _mm_set1_epi16(0xFF);
        // Stops short of the last byte, as the one after it may lie outside the frame.
        for (; i + VectorSize < count; i += VectorSize) {
            Store(to + i, _mm_packus_epi16(_mm_and_si128(Load(from + 2 * i), evenBytes),
                                           _mm_and_si128(Load(from + 2 * i + VectorSize), evenBytes)));
        }
    }
#pragma GCC unroll 8
    for (; i < count; ++i) {
        to[i] = from[i * step];
    }
}

/// Counts the bytes from `in` on that all equal their successors, or all differ from them, as far as a run can reach.
/// Copies them to `out` on the way, which leaves there the data of either kind of run.
inline std::size_t ScanRun(const std::uint8_t* in, bool replicates, std::uint8_t* out) {
    const unsigned expected = -unsigned{replicates} & 0xFFFF;
    for (std::size_t count = 0; count < LongestRun; count += VectorSize) {
        const __m128i bytes = Load(in + count);
        Store(out + count, bytes);
        const unsigned breaks = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, Load(in + count + 1))) ^ expected;
        if (breaks != 0) {
            return count + std::countr_zero(breaks);
        }
    }
    return LongestRun;
}

/// Any two equal bytes make a replicate run. Both buffers need RunSlack. Returns the end of the output.
std::uint8_t* PackRow(std::uint8_t* row, std::size_t columns, std::uint8_t* out) {
    constexpr std::size_t LongestLiteral = 126;
    // Ends the last replicate run.
    row[columns] = ~row[columns - 1];
    for (std::size_t at = 0; at < columns;) {
        const bool replicates = row[at] == row[at + 1];
        const std::size_t count = ScanRun(row + at, replicates, out + 1);
        const std::size_t left = columns - at;
        // A literal run takes one byte more rather than leave it alone at the end of the row.
        const std::size_t longest = replicates ? LongestRun : left <= LongestLiteral + 1 ? left : LongestLiteral;
        const std::size_t length = std::min(count + replicates, longest);
        *out = static_cast<std::uint8_t>(replicates ? 1 - length : length - 1);
        out += 1 + (replicates ? 1 : length);
        at += length;
    }
    return out;
}

void EncodeSegment(const std::uint8_t* origin, const FrameLayout& layout, std::vector<std::uint8_t>& output) {
    const std::size_t columns = layout.columns;
    const auto step = static_cast<std::size_t>(layout.PixelStep());
    std::vector<std::uint8_t> row(columns + RunSlack);
    std::vector<std::uint8_t> packed(2 * columns + RunSlack);
    for (std::size_t first = 0; first < layout.PixelCount(); first += columns) {
        Gather(origin + first * step, step, columns, row.data());
        output.insert(output.end(), packed.data(), PackRow(row.data(), columns, packed.data()));
    }
}

}  // namespace

void RleDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
               const WarningSink& warn) {
    const Header header = source.size() < sizeof(Header) ? Header{} : ByteReader(source).Read<Header>();
    if (header.segmentCount == SegmentCount(layout)) {
        DecodeSegments(source, header, layout, frame);
    } else if (header.segmentCount == 1 && layout.BytesPerSample() == 2) {
        if (warn) {
            warn("**Warning** - corrupt RLE encoding - attempting rescue - may not work");
        }
        RescueSingleSegment(source, header, layout, frame);
    } else {
        throw CodecError(CodecFault::RleSegmentCount);
    }
}

void RleEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout, std::vector<std::uint8_t>& output) {
    Header header{.segmentCount = static_cast<std::uint32_t>(SegmentCount(layout))};
    output.assign(sizeof header, 0);
    for (std::size_t segment = 0; segment < header.segmentCount; ++segment) {
        header.offsets[segment] = static_cast<std::uint32_t>(output.size());
        EncodeSegment(frame.data() + Origin(layout, segment), layout, output);
    }
    if (output.size() % 2 != 0) {
        output.push_back(NoOperation);
    }
    std::memcpy(output.data(), &header, sizeof header);
}

}  // namespace halvane
