/*
 * Decodes a lossless JPEG stream into a frame whose layout is known beforehand. DecodeStream
 * compares the header with that layout, then gives each scan a ScanDecoder of its own until all
 * components are there. A scan is read in intervals between restarts: differences fill a row, are
 * turned into samples in place with the help of the row above, and are then stored. An interval
 * may be read again in another way, so its rows in the frame are final only when DecodeInterval
 * returns. Milder damage is reported through `warn`, the rest by throwing.
 */
#include <algorithm>

#include "codec/huffman_decoder.h"
#include "codec/lossless_jpeg.h"
#include "codec/lossless_markers.h"
#include "codec/lossless_prediction.h"
#include "codec/lossless_rows.h"

namespace halvane {
namespace {

using Ending = DifferenceReader::Ending;

struct Destination {
    const FrameLayout& layout;
    std::span<std::uint8_t> frame;
};

/// The rows from one restart to the next.
struct Interval {
    int first;
    int end;
};

/// What came of one way to read an interval.
struct Reading {
    Ending ending = Ending::Exact;
    bool badCode = false;
    bool lastCategoryInFirstRow = false;
    bool corrupt = false;
    bool sampleTooWide = false;

    bool IsFlawless() const { return ending == Ending::Exact && !badCode; }
    // Endings are compared by their order, so the enumerators of Ending must go from worse to
    // better. A reading with a bad code never wins, and one that merely ties with the other
    // doesn't either.
    bool IsBetterThan(const Reading& other) const {
        return !badCode && ending >= Ending::WrongPadding && (other.badCode || ending > other.ending);
    }
};

class ScanDecoder {
public:
    // The sizes of `rows_` and `above_` come from members initialised before them, so the order in
    // which the members are declared matters.
    ScanDecoder(const LosslessScanHeader& scan, int precision, const Destination& destination,
                const LosslessDecodeOptions& options)
        : scan_(scan),
          precision_(precision),
          layout_(destination.layout),
          frame_(destination.frame),
          options_(options),
          columns_(layout_.columns),
          rows_(columns_ * scan.components.size()),
          above_(rows_.size()) {
        for (const LosslessScanHeader::Component& component : scan.components) {
            tables_.emplace_back(component.table, options.oldEncoder);
        }
    }

    void Decode(ByteReader& input, LosslessMarkerReader& markers) {
        if (scan_.pointTransform >= precision_) {
            throw CodecError(CodecFault::CorruptJpegData);
        }
        if (scan_.predictor < LeftPredictor || scan_.predictor > LastPredictor) {
            Warn("Warning: Undefined PSV");
        }
        bool badCode = false;
        bool endedEarly = false;
        const int height = RowsPerInterval();
        for (int y = 0; y < layout_.rows; y += height) {
            if (y != 0) {
                // Restarts are numbered from 0. With 100 rows and a height of 40, intervals start
                // at rows 0, 40 and 80, and markers 0 and 1 are read before the last two.
                markers.ReadRestartMarker(y / height - 1);
            }
            segment_.Load(input);
            const Reading reading = DecodeInterval({y, std::min(y + height, layout_.rows)});
            // With fewer than two bytes left there is no room for another marker, so the stream
            // itself was cut short. If more follows, an early end only leads to a warning.
            const bool cutOff = reading.ending == Ending::TooEarly && input.Remaining() < 2;
            if (reading.corrupt || cutOff) {
                throw CodecError(CodecFault::CorruptJpegData);
            }
            if (reading.sampleTooWide) {
                throw CodecError(CodecFault::LayoutMismatch);
            }
            // Collected over all intervals, so that a scan gives each warning at most once.
            badCode |= reading.badCode;
            endedEarly |= reading.ending == Ending::TooEarly;
        }
        if (badCode) {
            Warn("Corrupt JPEG Data: bad Huffman code - attempting recovery");
        }
        if (endedEarly) {
            Warn("Corrupt JPEG Data: the scan ends before its last sample");
        }
    }

private:
    /// Some encoders write 16 further bits after the last category in first rows.
    enum class FirstRow { Standard, WithLastCategoryBits };

    int RowsPerInterval() const {
        const std::uint64_t interval = scan_.restartInterval;
        if (interval == 0 || interval >= layout_.PixelCount()) {
            return layout_.rows;
        }
        // Prediction starts anew at the beginning of a row, so an interval must be made of whole
        // rows: 1024 pixels are 2 rows of 512, but 1000 are an error.
        if (interval % columns_ != 0) {  // T.81 H.1.1
            throw CodecError(CodecFault::CorruptJpegData);
        }
        return static_cast<int>(interval / columns_);
    }

    // Those 16 bits can as well be the next codes of a sound stream. They are skipped only if the data then end where
    // the samples do, and otherwise don't.
    Reading DecodeInterval(Interval interval) {
        const Reading standard = DecodeRows(interval, FirstRow::Standard);
        if (standard.IsFlawless() || !standard.lastCategoryInFirstRow || options_.oldEncoder) {
            return standard;
        }
        const Reading other = DecodeRows(interval, FirstRow::WithLastCategoryBits);
        // The second reading has overwritten the interval's rows in the frame. If it is no better,
        // the first one is repeated to put them back.
        return other.IsBetterThan(standard) ? other : DecodeRows(interval, FirstRow::Standard);
    }

    Reading DecodeRows(Interval interval, FirstRow firstRow) {
        Reading reading;
        DifferenceReader reader(segment_, options_.badCodeSkipBits);
        for (int y = interval.first; y < interval.end; ++y) {
            if (y == interval.first) {
                ReadFirstRow(reader, firstRow);
                // This must look at the differences before Reconstruct replaces them with samples.
                reading.lastCategoryInFirstRow = std::ranges::count(rows_, LastCategoryDifference) != 0;
            } else {
                // Checked before Read moves on. In a plain byte scan, a bad code right at the
                // start of a later row makes the whole stream corrupt; elsewhere, bad codes only
                // lead to a warning.
                reading.corrupt |= IsPlainByteScan() && reader.AtBadCode(tables_[0]);
                reader.Read(tables_, rows_.data(), columns_);
            }
            for (std::size_t component = 0; component < tables_.size(); ++component) {
                const std::span<std::uint16_t> row(&rows_[component * columns_], columns_);
                Reconstruct(PredictionFor(component, y == interval.first), Arithmetic(), row);
                reading.sampleTooWide |= !FitsFrame(row);
                Store(component, y, row);
            }
            // The finished samples become the row above for the next turn, and the older row is
            // free to be overwritten. They are kept as predicted, since Store negates a copy.
            rows_.swap(above_);
        }
        reading.ending = reader.EndingHere();
        reading.badCode = reader.MetBadCode();
        return reading;
    }

    void ReadFirstRow(DifferenceReader& reader, FirstRow firstRow) {
        if (firstRow == FirstRow::Standard) {
            return reader.Read(tables_, rows_.data(), columns_);
        }
        // One difference is read at a time, in the order of the stream, because the 16 bits to
        // skip come directly after the difference they belong to.
        for (std::size_t x = 0; x < columns_; ++x) {
            for (std::size_t component = 0; component < tables_.size(); ++component) {
                std::uint16_t& difference = rows_[component * columns_ + x];
                reader.Read({&tables_[component], 1}, &difference, 1);
                if (difference == LastCategoryDifference) {
                    reader.SkipLastCategoryBits();
                }
            }
        }
    }

    RowPrediction PredictionFor(std::size_t component, bool firstRow) const {
        const std::uint16_t* above = &above_[component * columns_];
        if (firstRow) {
            return {LeftPredictor, InitialPrediction(precision_ - scan_.pointTransform), above};
        }
        // A row normally starts from the sample above its first one. In a negated scan that is no
        // plain byte scan, it starts from the last sample of the row above: with 4 columns,
        // above[3] instead of above[0].
        return {scan_.predictor, scan_.negated && !IsPlainByteScan() ? above[columns_ - 1] : above[0], above};
    }

    SampleArithmetic Arithmetic() const {
        if (IsPlainByteScan() && precision_ <= 8) {
            return SampleArithmetic::Byte;
        }
        return options_.oldEncoder ? SampleArithmetic::SignedWord : SampleArithmetic::UnsignedWord;
    }

    bool IsPlainByteScan() const {
        return layout_.BytesPerSample() == 1 && layout_.samples == 1 && scan_.pointTransform == 0;
    }

    /// A stream may claim more bits than the frame has, as long as it does not use them.
    bool FitsFrame(std::span<const std::uint16_t> row) const {
        // With a precision of 12, a point transform of 2 and a frame of bytes, a highest value of
        // 63 gives 252 and fits, while 64 gives 256 and doesn't.
        return precision_ <= 8 * layout_.BytesPerSample() || std::ranges::max(row) << scan_.pointTransform <= 0xFF;
    }

    void Store(std::size_t component, int y, std::span<const std::uint16_t> row) {
        if (scan_.negated) {
            negatedRow_.resize(columns_);
            // Negation wraps around at 16 bits, so 1 becomes 65535.
            std::ranges::transform(row, negatedRow_.begin(), std::negate());
            row = negatedRow_;
        }
        // A scan may hold only some of the components, so its own numbering is translated to that
        // of the frame.
        StoreRow(frame_, layout_, scan_.components[component].index, y, row.data(), scan_.pointTransform);
    }

    void Warn(std::string_view text) const {
        if (options_.warn) {
            options_.warn(text);
        }
    }

    const LosslessScanHeader& scan_;
    const int precision_;
    const FrameLayout& layout_;
    const std::span<std::uint8_t> frame_;
    const LosslessDecodeOptions& options_;
    const std::size_t columns_;
    std::vector<HuffmanDecodingTable> tables_;
    EntropySegment segment_;
    /// One row of each of the scan's components, one after the other.
    std::vector<std::uint16_t> rows_;
    std::vector<std::uint16_t> above_;
    std::vector<std::uint16_t> negatedRow_;
};

void DecodeStream(ByteReader input, const Destination& destination, const LosslessDecodeOptions& options) {
    const FrameLayout& layout = destination.layout;
    LosslessMarkerReader markers(input, options.warn);
    const LosslessFrameHeader header = markers.ReadFileHeader();
    // Checked before anything is written, as the rows are stored by the caller's layout.
    if (header.columns != layout.columns || header.rows != layout.rows || header.components != layout.samples ||
        !CanHoldLosslessSamples(layout, destination.frame.size())) {
        throw CodecError(CodecFault::LayoutMismatch);
    }
    // One scan of three components ends the loop at once, and three scans of one take three turns.
    // If the scans run out, the error tells whether there were none at all or too few.
    for (int decoded = 0; decoded < header.components;) {
        const std::optional<LosslessScanHeader> scan = markers.ReadScanHeader();
        if (!scan) {
            throw CodecError(decoded == 0 ? CodecFault::EmptyJpegFile : CodecFault::CorruptJpegData);
        }
        ScanDecoder(*scan, header.precision, destination, options).Decode(input, markers);
        decoded += static_cast<int>(scan->components.size());
    }
}

}  // namespace

void LosslessJpegDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
                        const LosslessDecodeOptions& options) {
    try {
        DecodeStream(ByteReader(source), {layout, frame}, options);
    } catch (const EndOfInput&) {
        // Input can run out at any depth of the parsing, so it is turned into the codec's own
        // error here, in one place.
        throw CodecError(CodecFault::CorruptJpegData);
    }
}

}  // namespace halvane
