/*
 * Checks the pixel range, histogram and default window worked out from an image's pixels and
 * attributes. Row packs a list of values into a one-row image as Samples describes, so that the
 * tests can state their pixels and expected results side by side. The ranges of real images are
 * compared with those that another program reports. Ranges and windows leave padding out, but
 * histograms count it.
 */
#include "image/pixel_statistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <numeric>

#include "pixel/images.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

// The tables below fill this by position, so the order of the fields matters. Without a padding
// value the image gets no such attribute.
struct Samples {
    int allocated = 16;
    int stored = 16;
    int highBit = 15;
    bool isSigned = false;
    std::optional<int> padding;
};

SmartPtr<CMessage> Row(const Samples& samples, const std::vector<int>& values) {
    Bytes bytes;
    for (const int value : values) {
        // The lowest byte goes first and bits beyond the allocated ones are dropped: -5 in 16 bits
        // is 0xFB, 0xFF.
        for (int bit = 0; bit < samples.allocated; bit += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> bit));
        }
    }
    SmartPtr<CMessage> image =
        Described({.columns = static_cast<int>(values.size()), .rows = 1, .bitsAllocated = samples.allocated});
    image->AddUS(tag::BitsStored, samples.stored);
    image->AddUS(tag::HighBit, samples.highBit);
    image->AddUS(tag::PixelRepresentation, samples.isSigned);
    if (samples.padding) {
        image->AddUS(tag::PixelPaddingValue, *samples.padding);
    }
    return WithPixels(image, bytes);
}

TEST(PixelStatistics, TheRangeIsOfTheStoredBitsOfEveryPixelButPadding) {
    // The value is taken from the stored bits below the high bit: with 12 bits up to bit 15,
    // 0xFFE3 gives 0xFFE, which is -2. Bit counts that cannot be true fall back to the whole
    // sample. Padding is recognised both whole and cut to the stored bits: -2000 in 12 bits is
    // 0x830, so that pixel is left out too. Pixels that are all padding give 0 to 0, and unsigned
    // 32-bit values are held to LONG_MAX.
    const std::tuple<const char*, Samples, std::vector<int>, ValueRange> cases[]{
        {"first pixel", {8, 8, 7}, {0, 10, 200}, {0, 200}},
        {"signed bytes", {8, 8, 7, true}, {-128, 127}, {-128, 127}},
        {"overlay bits", {16, 12, 11}, {0x8005, 0x0FFF}, {5, 4095}},
        {"sign not extended", {16, 12, 11, true}, {0x0FFF, 7}, {-1, 7}},
        {"high bits", {16, 12, 15, true}, {0xFFE3, 0x0071}, {-2, 7}},
        {"impossible bits", {16, 99, 200}, {1, 65535}, {1, 65535}},
        {"padding", {16, 12, 11, true, -2000}, {-2000, 0x0830, -5, 9}, {-5, 9}},
        {"padding beyond the bits", {16, 12, 11, true, -32768}, {-32768, 3, 9}, {3, 9}},
        {"only padding", {16, 16, 15, false, 4}, {4, 4}, {0, 0}},
        {"32 bits", {32, 32, 31}, {5, 9, -1}, {5, LONG_MAX}},
        {"signed 32 bits", {32, 32, 31, true, -2000}, {100000, -2000, -7}, {-7, 100000}}};
    for (const auto& [name, samples, values, range] : cases) {
        EXPECT_EQ(GetMinMaxPixel(*Row(samples, values), false), range) << name;
        std::vector<int> longRow = values;  // which is taken several samples at a time
        // A length of 33 leaves one sample over after groups of 2, 4, 8, 16 or 32, so the
        // remainder is tested too.
        longRow.resize(33, values.back());
        EXPECT_EQ(GetMinMaxPixel(*Row(samples, longRow), false), range) << name;
    }
    EXPECT_EQ(GetMinMaxPixel(*Described({}, 1, "RGB"), true), (ValueRange{0, 255}));
}

TEST(PixelStatistics, RealImagesHaveTheRangeThatAnotherReaderFinds) {
    for (const char* name : {"CT_small.dcm", "MR_small_bigendian.dcm", "rtdose_1frame.dcm"}) {
        const PeerResult peer = RunPeer({"dcmj2pnm", "-v", "-im", "-o", "-M", SampleFile(name)});
        const auto reported = [&](const std::string& label) {
            // Takes the number after the first colon that follows the label in the other program's
            // output.
            return std::stol(peer.output.substr(peer.output.find(':', peer.output.find(label)) + 1));
        };
        SCOPED_TRACE(peer.output);
        EXPECT_EQ(GetMinMaxPixel(*ReadDataSetFile(SampleFile(name)), false),
                  (ValueRange{reported("minimum pixel value"), reported("maximum pixel value")}));
    }
}

TEST(PixelStatistics, AModalityLUTComesBeforeTheRescaleAndHoldsItsEnds) {
    const SmartPtr<CMessage> image = Row({}, {2, 500});
    image->AddString(tag::RescaleSlope, "-2");
    image->AddString(tag::RescaleIntercept, "10");
    // The negative slope swaps the ends: 2 becomes 6 and 500 becomes -990. The window is their
    // midpoint, -492, and the count of values between them, 6 + 990 + 1 = 997.
    EXPECT_EQ(GetMinMaxPixel(*image, true), (ValueRange{-990, 6}));
    EXPECT_EQ(GetDefaultWindow(*image), (Window{-492, 997}));
    EXPECT_EQ(GetDefaultWindow(*image, false), (Window{251, 499}));

    const SmartPtr<CMessage> table = Make<CMessage>();
    // Three entries start at value 10, so 2 takes the first, 1000, and 500 the last, 40000. The
    // rescale is then not applied.
    table->AddBinary<std::uint16_t>(tag::LUTDescriptor, std::array<std::uint16_t, 3>{3, 10, 16});
    table->AddBinary<std::uint16_t>(tag::LUTData, std::array<std::uint16_t, 3>{1000, 2000, 40000});
    image->SetSingleItemSequence(tag::ModalityLUTSequence, table);
    EXPECT_EQ(GetMinMaxPixel(*image, true), (ValueRange{1000, 40000}));
}

TEST(PixelStatistics, AHistogramCountsOnlyWhatFallsInItsBins) {
    for (const int bits : {8, 16, 32}) {
        // There are (5 + 4) / 4 + 1 = 3 bins. The 7 lies above the maximum but within the last
        // bin, 4 to 7, while 8 falls outside. Both zeros count in the second bin although 0 is the
        // padding value.
        const SmartPtr<CMessage> image = Row({bits, bits, bits - 1, true, 0}, {-4, -5, 0, 0, 3, 7, 8, -1});
        EXPECT_THAT(ComputeHistogram(*image, -4, 5, 4), ElementsAre(3, 3, 1)) << bits;
    }
}

// The bin is (value - minimum) / width, divided with the sign for bytes and signed samples, which truncates toward
// zero, and without it for wider unsigned samples, for which a value below the minimum has no bin.
TEST(PixelStatistics, AValueLessThanABinBelowTheMinimumCountsInTheFirstBinUnlessItIsWideAndUnsigned) {
    struct Histogram {
        long minimum;
        long maximum;
        long width;
    };
    // In "bytes", 5 is one below the minimum of 6 and -1 / 5 is 0, so it counts in the first bin;
    // 1 gives -5 / 5 = -1 and has none. In "unsigned", 3 is also one below its minimum but is
    // dropped.
    const std::tuple<const char*, Samples, std::vector<int>, Histogram, std::vector<std::uint32_t>> cases[]{
        {"signed", {16, 16, 15, true}, {-5, 0, 10, 15}, {-3, 20, 10}, {2, 2, 0}},
        {"signed 12 bits", {16, 12, 11, true}, {0x0FFF, 0x0FFB, 2, 3}, {-3, 6, 3}, {2, 1, 1, 0}},
        {"signed 32 bits", {32, 32, 31, true}, {-5, 0, 10, 15}, {-3, 20, 10}, {2, 2, 0}},
        {"signed bytes", {8, 8, 7, true}, {-12, -7, -6, -1, 0, 9}, {-5, 9, 5}, {3, 1, 1}},
        {"bytes", {8, 8, 7}, {0, 1, 5, 6, 16}, {6, 25, 5}, {2, 0, 1, 0}},
        {"unsigned", {16, 16, 15}, {1, 3, 4, 13, 14, 24}, {4, 23, 10}, {2, 1}},
        {"unsigned 32 bits", {32, 32, 31}, {1, 3, 4, 13, 14, 24}, {4, 23, 10}, {2, 1}},
        {"unsigned above a negative minimum", {16, 16, 15}, {0, 2}, {-3, 6, 3}, {0, 2, 0, 0}},
    };
    for (const auto& [name, samples, values, histogram, counts] : cases) {
        EXPECT_EQ(ComputeHistogram(*Row(samples, values), histogram.minimum, histogram.maximum, histogram.width),
                  counts)
            << name;
    }
}

TEST(PixelStatistics, AnImpossibleHistogramIsRefused) {
    const SmartPtr<CMessage> image = Row({}, {1});
    EXPECT_EQ(ErrorOf([&] { ComputeHistogram(*image, 0, 9, 0); }), Error::Text);
    EXPECT_EQ(ErrorOf([&] { ComputeHistogram(*image, 9, 0, 1); }), Error::Text);
    // The distance between these limits does not fit in a long, and one bin for each value would
    // be far too many.
    EXPECT_EQ(ErrorOf([&] { ComputeHistogram(*image, LONG_MIN, LONG_MAX, 1); }), Error::MemoryLimitExceeded);
    image->AddString(tag::PhotometricInterpretation, "PALETTE COLOR");
    EXPECT_EQ(ErrorOf([&] { ComputeHistogram(*image, 0, 9, 1); }), Error::Text);
}

TEST(DefaultWindow, IsTheFirstStoredOneWhenThatIsComplete) {
    const SmartPtr<CMessage> image = Row({16, 12, 11}, {0, 4095});
    image->AddString(tag::WindowCenter, "127.6\\400");
    // An empty width makes the stored window incomplete, so the range 0 to 4095 gives the window
    // instead.
    image->AddEmpty(tag::WindowWidth);
    EXPECT_EQ(GetDefaultWindow(*image), (Window{2047, 4096}));
    // Differences lie on both sides of zero, so the centre moves to 0 and the width stays. A
    // complete stored window, added next, still comes first; its first values are cut to whole
    // numbers.
    image->AddString(tag::RecommendedViewingMode, "SUB");
    EXPECT_EQ(GetDefaultWindow(*image), (Window{0, 4096}));
    image->AddString(tag::WindowWidth, "255.9\\2000");
    EXPECT_EQ(GetDefaultWindow(*image), (Window{127, 255}));
}

TEST(DefaultWindow, CutsTheTailsOfWhatIsNotPadding) {
    std::vector<int> values(1000, -2000);
    // A hundred values from -50 to 49 count; the other 900 are padding and would pull the window
    // far down.
    std::iota(values.begin(), values.begin() + 100, -50);
    const SmartPtr<CMessage> image = Row({.isSigned = true, .padding = -2000}, values);
    EXPECT_EQ(GetDefaultWindow(*image), (Window{0, 100}));

    // Now five values go from each end, leaving -45 to 44, which is 90 wide.
    const ScopedSetting tail("HistogramTail", 55L, 0L);
    EXPECT_EQ(GetDefaultWindow(*image), (Window{0, 90}));
}

TEST(DefaultWindow, SuitsTheKindOfImage) {
    EXPECT_EQ(GetDefaultWindow(*Described({}, 1, "PALETTE COLOR")), (Window{128, 255}));
    EXPECT_EQ(GetDefaultWindow(*Described({}, 1, "RGB")), (Window{128, 256}));
    EXPECT_EQ(GetDefaultWindow(*Described({})), (Window{127, 256}));

    const SmartPtr<CMessage> dose = Row({32, 32, 31}, {100000, 300000});
    dose->AddString(tag::RescaleSlope, "0.001");
    // The window is in stored values despite the slope: (100000 + 300000) / 2, where rescaled
    // values would give 200.
    EXPECT_EQ(GetDefaultWindow(*dose), (Window{200000, 200001}));
}

}  // namespace
}  // namespace halvane::test
