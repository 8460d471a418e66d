/*
 * Turns one frame of raw samples into a complete lossless JPEG stream in two passes over its rows.
 * The first pass counts difference categories for each candidate predictor and component, and from
 * those counts come the Huffman tables and the cheapest predictor. The second pass finds the
 * differences again with that predictor and writes them between the headers and the trailer. Each
 * pass takes its own copy of an unstarted RowWalker, so both begin at the top row.
 */
#include <algorithm>
#include <cstring>

#include "codec/huffman_encoder.h"
#include "codec/lossless_jpeg.h"
#include "codec/lossless_markers.h"
#include "codec/lossless_prediction.h"
#include "codec/lossless_rows.h"

namespace halvane {
namespace {

// The frame header stores rows and columns as 16-bit words, so a larger value would be cut when
// written.
constexpr int LargestDimension = 0xFFFF;

/// Goes down a frame and gives each row's differences, one component after the other.
class RowWalker {
public:
    // Each buffer holds one row per component, back to back: 512 columns and 3 samples give 1536
    // words, with component 2 starting at word 1024. The layout is kept by reference and the frame
    // as a view, so both must outlive the walker and its copies.
    RowWalker(std::span<const std::uint8_t> frame, const FrameLayout& layout, int precision)
        : frame_(frame),
          layout_(layout),
          precision_(precision),
          columns_(layout.columns),
          rows_(columns_ * layout.samples),
          above_(rows_.size()),
          differences_(rows_.size()) {}

    /// Goes to the first row, and then to each next one. False after the last.
    bool Advance() {
        // y_ starts at -1, so the first call lands on row 0. Callers stop at the first false, as a
        // further call would step y_ beyond the row count that this test looks for.
        if (++y_ == layout_.rows) {
            return false;
        }
        // The row loaded last becomes the row above without a copy, and the older buffer is
        // overwritten below.
        rows_.swap(above_);
        for (int component = 0; component < layout_.samples; ++component) {
            LoadRow(frame_, layout_, component, y_, &rows_[component * columns_]);
        }
        return true;
    }

    std::span<const std::uint16_t> Differences(int predictor) {
        for (std::size_t start = 0; start < rows_.size(); start += columns_) {
            const std::uint16_t* above = &above_[start];
            // The first row has nothing above it, so it goes by the left neighbour whatever
            // predictor is asked for, starting from half the range: 2048 at precision 12. Later
            // rows predict their first sample from the one above it.
            const RowPrediction prediction = y_ == 0
                                                 ? RowPrediction{LeftPredictor, InitialPrediction(precision_), above}
                                                 : RowPrediction{predictor, above[0], above};
            FindDifferences(prediction, {&rows_[start], columns_}, &differences_[start]);
        }
        // A view of the walker's own buffer, valid until the next call overwrites it. ChooseCoding
        // therefore counts one predictor's differences before it asks for the next.
        return differences_;
    }

private:
    const std::span<const std::uint8_t> frame_;
    const FrameLayout& layout_;
    const int precision_;
    const std::size_t columns_;
    int y_ = -1;
    std::vector<std::uint16_t> rows_;
    std::vector<std::uint16_t> above_;
    std::vector<std::uint16_t> differences_;
};

/// A predictor with the best table for each component.
struct Coding {
    int predictor = LeftPredictor;
    std::vector<HuffmanTable> tables;
    // Size of the codes and their further bits alone; the tables in the headers are not counted.
    std::uint64_t costInBits = 0;
};

void CheckLayout(const FrameLayout& layout, std::size_t frameSize) {
    if (layout.samples > MostScanComponents) {
        throw CodecError(CodecFault::TooManyComponentsToEncode);
    }
    if (layout.columns > LargestDimension || layout.rows > LargestDimension) {
        throw CodecError(CodecFault::JpegImageTooLarge);
    }
    if (layout.columns <= 0 || layout.rows <= 0 || layout.samples <= 0) {
        throw CodecError(CodecFault::EmptyJpegImage);
    }
    if (layout.bitsAllocated > HighestLosslessPrecision) {
        throw CodecError(CodecFault::UnsupportedJpegPrecision);
    }
    if (!CanHoldLosslessSamples(layout, frameSize)) {
        throw CodecError(CodecFault::LayoutMismatch);
    }
}

/// The bits that are set in any sample.
unsigned UsedBits(std::span<const std::uint8_t> frame, int bytesPerSample) {
    // ORs eight bytes at a time, then folds the word in halves down to one sample. With two-byte
    // samples 0x0800 and 0x0003 the result is 0x0803.
    std::uint64_t used = 0;
    std::size_t at = 0;
    for (std::uint64_t word; at + sizeof word <= frame.size(); at += sizeof word) {
        std::memcpy(&word, &frame[at], sizeof word);
        used |= word;
    }
    for (; at < frame.size(); ++at) {
        // Puts each leftover byte where a little-endian load would have put it, so that low and
        // high bytes of samples stay apart.
        used |= std::uint64_t{frame[at]} << at % sizeof used * 8;
    }
    for (int half = 32; half >= 8 * bytesPerSample; half /= 2) {
        used = (used | used >> half) & ((std::uint64_t{1} << half) - 1);
    }
    return static_cast<unsigned>(used);
}

Coding BestCodingWith(int predictor, std::span<const CategoryCounter> components) {
    Coding coding{.predictor = predictor};
    for (const CategoryCounter& component : components) {
        const CategoryCounts counts = component.Counts();
        coding.tables.push_back(OptimalHuffmanTable(counts));
        for (const HuffmanCode& code : AssignCodes(coding.tables.back())) {
            // Ten differences of category 3 with a 2-bit code add 10 * (2 + 3) = 50 bits.
            coding.costInBits += counts[code.category] * (code.length + code.category);
        }
    }
    return coding;
}

/// The first of the cheapest among the predictors from 1 to `candidates`.
Coding ChooseCoding(RowWalker rows, const FrameLayout& layout, int candidates) {
    const std::size_t columns = layout.columns;
    std::vector counters(candidates, std::vector<CategoryCounter>(layout.samples));
    // All candidates are counted in a single pass, so each row is loaded from the frame just once.
    while (rows.Advance()) {
        for (int predictor = LeftPredictor; predictor <= candidates; ++predictor) {
            const std::span<const std::uint16_t> differences = rows.Differences(predictor);
            for (int component = 0; component < layout.samples; ++component) {
                counters[predictor - 1][component].Add(differences.subspan(component * columns, columns));
            }
        }
    }
    std::vector<Coding> codings;
    for (int predictor = LeftPredictor; predictor <= candidates; ++predictor) {
        codings.push_back(BestCodingWith(predictor, counters[predictor - 1]));
    }
    return *std::ranges::min_element(codings, {}, &Coding::costInBits);
}

void WriteScanData(RowWalker rows, const FrameLayout& layout, const Coding& coding, std::vector<std::uint8_t>& output) {
    const std::vector<HuffmanEncodingTable> tables(coding.tables.begin(), coding.tables.end());
    DifferenceWriter writer(output);
    // These must be the same differences that were counted, since the tables were built from those
    // counts.
    while (rows.Advance()) {
        writer.Write(tables, rows.Differences(coding.predictor).data(), layout.columns);
    }
    writer.Finish();
}

}  // namespace

int LosslessPrecision(std::span<const std::uint8_t> frames, const FrameLayout& layout, int bitsStored) {
    const int whole = 8 * layout.BytesPerSample();
    // Decoders take a precision of 8 or less to mean samples of one byte.
    const int lowest = std::max(whole - 7, LowestLosslessPrecision);
    if (bitsStored < lowest || bitsStored >= whole) {
        return whole;
    }
    // With 12 bits stored, used bits of 0x0FFF leave nothing after the shift and give 12, while a
    // sign-extended 0xF801 leaves 0xF and gives 16.
    return UsedBits(frames, layout.BytesPerSample()) >> bitsStored == 0 ? bitsStored : whole;
}

void LosslessJpegEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout,
                        const LosslessEncodeOptions& options, std::vector<std::uint8_t>& output) {
    CheckLayout(layout, frame.size());
    // Bytes past the frame, such as padding, must not reach LosslessPrecision, where a stray high
    // bit would raise the precision.
    frame = frame.first(static_cast<std::size_t>(layout.FrameSize()));
    const int precision = LosslessPrecision(frame, layout, options.bitsStored);
    const RowWalker rows(frame, layout, precision);
    const Coding coding = ChooseCoding(rows, layout, options.firstOrderOnly ? LeftPredictor : LastPredictor);

    // Earlier content is dropped only here, so a CodecError from CheckLayout leaves the output as
    // it was. The frame must not be a view of this vector.
    output.clear();
    WriteLosslessHeaders(layout, precision, coding.predictor, coding.tables, output);
    WriteScanData(rows, layout, coding, output);
    WriteLosslessTrailer(output);
}

}  // namespace halvane
