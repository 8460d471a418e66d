#include "image/pixel_statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "frame/error.h"
#include "frame/settings.h"
#include "image/render/colour_model.h"
#include "image/render/simple_palette.h"
#include "image/render/stored_bits.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

constexpr ValueRange ByteRange{0, 255};
constexpr Window PaletteWindow{.level = 128, .width = 255};
constexpr std::int64_t MostBins = 1 << 26;

/// Toward zero.
long Saturate(double value) {
    return static_cast<long>(std::clamp<double>(value, LONG_MIN, LONG_MAX));
}

std::int64_t FieldMask(const StoredBits& bits) {
    return (std::int64_t{1} << bits.stored) - 1;
}

std::int64_t ExtendSign(const StoredBits& bits, std::int64_t field) {
    return bits.isSigned && field > bits.Highest() ? field - FieldMask(bits) - 1 : field;
}

/// The value that a Pixel Padding Value names. Some writers extend its sign only as far as the stored bits.
std::int64_t PaddingValue(const StoredBits& bits, std::uint16_t word) {
    if (bits.stored < 16 && word <= FieldMask(bits)) {
        return ExtendSign(bits, word);
    }
    return bits.isSigned ? static_cast<std::int16_t>(word) : word;
}

enum class Padding { Included, LeftOut };

/// Counting the bit patterns first leaves one step for each pixel, and the values in a few large lots.
template <class Sample>
void ForEachPattern(std::span<const Sample> samples, const auto& visit) {
    std::vector<std::uint32_t> counts(std::size_t{1} << CHAR_BIT * sizeof(Sample));
    for (const Sample sample : samples) {
        ++counts[sample];
    }
    for (std::uint32_t pattern = 0; pattern < counts.size(); ++pattern) {
        if (counts[pattern] != 0) {
            visit(pattern, counts[pattern]);
        }
    }
}

/// Calls `visit(value, count)` for the first frame's stored values, in no order; a value may come more than once.
void ForEachValue(CMessage& image, Padding padding, const auto& visit) {
    if (!image.GetPixelData()) {
        return;
    }
    const CPixelBufferPtr frame = image.GetFrame(1);
    const int sampleSize = image.GetFrameLayout().BytesPerSample();
    const StoredBits bits = StoredBits::Of(image);
    const bool padded = padding == Padding::LeftOut && !image.GetAttribute(tag::PixelPaddingValue)->GetData().empty();
    const std::uint16_t padWord = image.GetUS(tag::PixelPaddingValue);
    const std::int64_t padValue = PaddingValue(bits, padWord);

    const auto visitPattern = [&](std::uint32_t pattern, std::uint32_t count) {
        const std::int64_t value = ExtendSign(bits, pattern >> bits.shift & FieldMask(bits));
        // A padding value that the stored bits cannot hold is found as a whole word.
        const bool isPadding = value == padValue || (sampleSize == 2 && pattern == padWord);
        if (!padded || !isPadding) {
            visit(value, count);
        }
    };
    if (sampleSize == 1) {
        ForEachPattern(frame->Bytes(), visitPattern);
    } else if (sampleSize == 2) {
        ForEachPattern(frame->Samples<std::uint16_t>(), visitPattern);
    } else if (sampleSize == 4) {
        for (const std::uint32_t sample : frame->Samples<std::uint32_t>()) {
            visitPattern(sample, 1);
        }
    }
}

ValueRange Ordered(long a, long b) {
    return {std::min(a, b), std::max(a, b)};
}

ValueRange ThroughModalityLUT(const CMessage& image, ValueRange stored) {
    const auto table = CSimplePalettePtr::LoadFromItem(image, tag::ModalityLUTSequence, 1);
    if (!table.IsIdentity()) {
        return Ordered(table.Lookup(stored.minimum), table.Lookup(stored.maximum));
    }
    const Rescale rescale = image.GetRescale();
    const auto apply = [&](long value) { return Saturate(value * rescale.slope + rescale.intercept); };
    return Ordered(apply(stored.minimum), apply(stored.maximum));
}

/// The stored values that remain when a fraction of the pixels is cut from each end, for samples of up to 16 bits.
ValueRange WindowFromHistogram(CMessage& image, double fraction) {
    std::vector<std::pair<long, std::uint32_t>> lots;
    double total = 0;
    ForEachValue(image, Padding::LeftOut, [&](std::int64_t value, std::uint32_t count) {
        lots.emplace_back(static_cast<long>(value), count);
        total += count;
    });
    std::ranges::sort(lots);

    const auto firstBeyondTail = [tail = total * fraction](auto lot, auto end) {
        long value = 0;
        for (double sum = 0; lot != end && sum <= tail; ++lot) {
            value = lot->first;
            sum += lot->second;
        }
        return value;
    };
    return Ordered(firstBeyondTail(lots.begin(), lots.end()), firstBeyondTail(lots.rbegin(), lots.rend()));
}

ValueRange RangeToShow(CMessage& image, bool throughModalityLUT) {
    if (image.GetFrameLayout().BytesPerSample() > 2) {
        return GetMinMaxPixel(image, false);  // such samples are windowed as they are stored
    }
    if (!IsMonochromeDataSet(image) || !image.GetPixelData()) {
        return ByteRange;
    }
    // Every image that arrives without a window comes this way, and sorting its values takes longer than receiving it.
    const std::uint32_t tail = GetRegWord("HistogramTail", 0);
    const ValueRange stored = tail == 0 ? GetMinMaxPixel(image, false) : WindowFromHistogram(image, tail / 1000.0);
    return throughModalityLUT ? ThroughModalityLUT(image, stored) : stored;
}

std::optional<Window> StoredWindow(const CMessage& image) {
    const SmartPtr<CDataElement> centre = image.GetAttribute(tag::WindowCenter);
    const SmartPtr<CDataElement> width = image.GetAttribute(tag::WindowWidth);
    if (centre->GetVM() == 0 || width->GetVM() == 0) {
        return std::nullopt;
    }
    return Window{Saturate(centre->GetValueDouble(1)), Saturate(width->GetValueDouble(1))};
}

Window ComputeWindow(CMessage& image, bool throughModalityLUT) {
    const std::string photometric = image.GetPhotometric();
    if (photometric.starts_with("MONO")) {
        const ValueRange range = RangeToShow(image, throughModalityLUT);
        const double low = range.minimum;
        return {Saturate((low + range.maximum) / 2), Saturate(range.maximum - low + 1)};
    }
    if (photometric == "PALETTE COLOR") {
        return PaletteWindow;
    }
    const long width = Saturate(std::ldexp(1.0, image.GetBitsStored()));
    return {image.IsSigned() ? 0 : width / 2, width};
}

}  // namespace

ValueRange GetMinMaxPixel(CMessage& image, bool throughModalityLUT) {
    if (!IsMonochromeDataSet(image)) {
        return ByteRange;
    }
    std::int64_t lowest = INT64_MAX;
    std::int64_t highest = INT64_MIN;
    ForEachValue(image, Padding::LeftOut, [&](std::int64_t value, std::uint32_t) {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    });
    const ValueRange stored = lowest <= highest ? ValueRange{Saturate(lowest), Saturate(highest)} : ValueRange{};
    return throughModalityLUT ? ThroughModalityLUT(image, stored) : stored;
}

std::vector<std::uint32_t> ComputeHistogram(CMessage& image, long minimum, long maximum, long binWidth) {
    if (!IsMonochromeDataSet(image) || !image.GetPixelData()) {
        ThrowDicomErrorText("Histogram can only be used on mono images");
    }
    if (binWidth <= 0 || maximum < minimum) {
        ThrowDicomErrorText("Histogram needs a positive BinWidth and a MaxValue not below MinValue");
    }
    const std::int64_t bins = (std::int64_t{maximum} - minimum) / binWidth + 1;
    if (bins > MostBins) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(bins));
    ForEachValue(image, Padding::Included, [&](std::int64_t value, std::uint32_t count) {
        if (const std::int64_t bin = (value - minimum) / binWidth; value >= minimum && bin < bins) {
            counts[static_cast<std::size_t>(bin)] += count;
        }
    });
    return counts;
}

Window GetDefaultWindow(CMessage& image, bool throughModalityLUT) {
    if (const std::optional<Window> stored = StoredWindow(image)) {
        return *stored;
    }
    Window window = ComputeWindow(image, throughModalityLUT);
    if (image.GetString(tag::RecommendedViewingMode) == "SUB") {
        window.level = 0;  // differences centre on zero
    }
    return window;
}

}  // namespace halvane
