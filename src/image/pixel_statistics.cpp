#include "image/pixel_statistics.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "frame/error.h"
#include "frame/settings.h"
#include "image/render/colour_model.h"
#include "image/render/simple_palette.h"
#include "pixel/pixel_data.h"
#include "pixel/stored_bits.h"

namespace halvane {
namespace {

constexpr ValueRange ByteRange{0, 255};
constexpr Window PaletteWindow{.level = 128, .width = 255};
constexpr std::int64_t MostBins = 1 << 26;

/// Toward zero.
long Saturate(double value) {
    return static_cast<long>(std::clamp<double>(value, LONG_MIN, LONG_MAX));
}

/// The value that a Pixel Padding Value names. Some writers extend its sign only as far as the stored bits.
std::int64_t PaddingValue(const StoredBits& bits, std::uint16_t word) {
    if (bits.stored < 16 && word <= bits.Mask()) {
        return bits.ValueOf(std::uint32_t{word} << bits.shift);
    }
    return bits.isSigned ? static_cast<std::int16_t>(word) : word;
}

enum class Padding { Included, LeftOut };

/// What a sample's bit pattern means. Its rank is a pattern that sorts as the value does.
template <class Sample>
class SampleMeaning {
public:
    SampleMeaning(const CMessage& image, Padding padding)
        : bits_(StoredBits::Of(image)), padWord_(image.GetUS(tag::PixelPaddingValue)) {
        if (padding == Padding::LeftOut && !image.GetAttribute(tag::PixelPaddingValue)->GetData().empty()) {
            const std::int64_t value = PaddingValue(bits_, padWord_);
            padRank_ = Rank(static_cast<Sample>(value << bits_.shift));
            padsByRank_ = Value(padRank_) == value;
            // A padding value that the stored bits cannot hold is found as a whole word.
            padsByWord_ = sizeof(Sample) == sizeof padWord_;
        }
    }

    std::int64_t Value(Sample rank) const { return bits_.ValueOf(rank ^ sign_); }
    bool HasPadding() const { return padsByRank_ || padsByWord_; }

    // These take one sample or a vector of them.
    template <class T>
    T Rank(T sample) const {
        return (sample & field_) ^ sign_;
    }
    auto IsPadding(auto sample) const {
        return ((Rank(sample) == padRank_) && padsByRank_) ||
               ((sample == static_cast<Sample>(padWord_)) && padsByWord_);
    }

private:
    StoredBits bits_;
    Sample field_ = static_cast<Sample>(bits_.Mask() << bits_.shift);
    Sample sign_ = bits_.isSigned ? field_ & ~(field_ >> 1) : 0;
    std::uint16_t padWord_;
    Sample padRank_ = 0;
    bool padsByRank_ = false;
    bool padsByWord_ = false;
};

/// Calls `use(samples, meaning)` with the first frame, if there is one.
void WithSamples(CMessage& image, Padding padding, const auto& use) {
    if (!image.GetPixelData()) {
        return;
    }
    const CPixelBufferPtr frame = image.GetFrame(1);
    const int sampleSize = image.GetFrameLayout().BytesPerSample();
    if (sampleSize == 1) {
        use(frame->Bytes(), SampleMeaning<std::uint8_t>(image, padding));
    } else if (sampleSize == 2) {
        use(frame->Samples<std::uint16_t>(), SampleMeaning<std::uint16_t>(image, padding));
    } else if (sampleSize == 4) {
        use(frame->Samples<std::uint32_t>(), SampleMeaning<std::uint32_t>(image, padding));
    }
}

/// Calls `visit(pattern, count)`. Counting short patterns first leaves one step for each pixel, and the values in a few
/// large lots.
template <class Sample>
void ForEachPattern(std::span<const Sample> samples, const auto& visit) {
    if constexpr (sizeof(Sample) > sizeof(std::uint16_t)) {
        for (const Sample sample : samples) {
            visit(sample, 1);
        }
    } else {
        std::vector<std::uint32_t> counts(std::size_t{1} << CHAR_BIT * sizeof(Sample));
        for (const Sample sample : samples) {
            ++counts[sample];
        }
        for (std::uint32_t pattern = 0; pattern < counts.size(); ++pattern) {
            if (counts[pattern] != 0) {
                visit(static_cast<Sample>(pattern), counts[pattern]);
            }
        }
    }
}

/// Calls `visit(value, count)` for the first frame's stored values, in no order; a value may come more than once.
void ForEachValue(CMessage& image, Padding padding, const auto& visit) {
    WithSamples(image, padding, [&](auto samples, const auto& meaning) {
        ForEachPattern(samples, [&](auto pattern, std::uint32_t count) {
            if (!meaning.IsPadding(pattern)) {
                visit(meaning.Value(meaning.Rank(pattern)), count);
            }
        });
    });
}

/// Zero to zero when there is nothing but padding.
template <class Sample>
ValueRange RangeOf(std::span<const Sample> samples, const SampleMeaning<Sample> meaning) {
    // Vectors by hand, because the compiler makes none of a loop whose reads may throw.
    using Lanes [[gnu::vector_size(16)]] = Sample;
    constexpr std::size_t Width = sizeof(Lanes) / sizeof(Sample);
    Lanes lows = ~Lanes{};
    Lanes highs{};
    // Most images have no padding, and are spared its two comparisons for every sample.
    const auto scan = [&](auto mayPad) {
        const auto include = [&](Lanes lanes) {
            Lanes low = meaning.Rank(lanes);
            Lanes high = low;
            if constexpr (decltype(mayPad)::value) {
                const auto padding = std::bit_cast<Lanes>(meaning.IsPadding(lanes));
                low |= padding;
                high &= ~padding;
            }
            lows = low < lows ? low : lows;
            highs = high > highs ? high : highs;
        };
        for (Lanes lanes; samples.size() >= Width; samples = samples.subspan(Width)) {
            std::memcpy(&lanes, samples.data(), sizeof lanes);
            include(lanes);
        }
        for (const Sample sample : samples) {
            include(Lanes{} + sample);
        }
    };
    meaning.HasPadding() ? scan(std::true_type{}) : scan(std::false_type{});
    // Lane by lane: copying the vectors out whole would keep them in memory, not in registers, throughout the loop,
    // which then takes twice as long.
    Sample lowest = lows[0];
    Sample highest = highs[0];
    for (std::size_t lane = 1; lane < Width; ++lane) {
        lowest = std::min(lowest, lows[lane]);
        highest = std::max(highest, highs[lane]);
    }
    return lowest <= highest ? ValueRange{Saturate(meaning.Value(lowest)), Saturate(meaning.Value(highest))}
                             : ValueRange{};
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
    ValueRange stored{};
    WithSamples(image, Padding::LeftOut,
                [&](auto samples, const auto& meaning) { stored = RangeOf(samples, meaning); });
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
    // Bytes and signed samples are divided with their sign, which truncates toward zero: a value less than one bin
    // width below the minimum falls into bin 0. Wider unsigned samples are divided without it, so a value below the
    // minimum falls into none.
    const bool belowMayCount = image.IsSigned() || image.GetFrameLayout().BytesPerSample() == 1;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(bins));
    ForEachValue(image, Padding::Included, [&](std::int64_t value, std::uint32_t count) {
        const std::int64_t bin = (value - minimum) / binWidth;
        if (bin >= 0 && bin < bins && (value >= minimum || belowMayCount)) {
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
