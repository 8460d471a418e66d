/*
 * Drives a DicomImage through its automation properties, on sample files and on new images, to
 * check default values, the ranges setters enforce, the window, the statistics and the lookup
 * table. The last test works below that level, with pixel data that counts its decodes, and checks
 * which frames stay decoded.
 */
#include "image/dicom_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Value Sample(std::string_view name) {
    return Create("DicomGlobal").Call("ReadFile", SampleFile(name).wstring());
}

TEST(DicomImage, ANewOneHasThreeUidsAndNoPixels) {
    const Value image = Create("DicomImage");
    const std::set uids{image.Get("InstanceUID").Text(), image.Get("StudyUID").Text(), image.Get("SeriesUID").Text()};
    EXPECT_EQ(uids.size(), 3U);
    EXPECT_EQ(image.Get("Attributes").Get("Count").Long(), 3);
    EXPECT_EQ(image.Get("ObjectType").Text(), "DicomImage");
    EXPECT_EQ(image.Get("SizeX").Long(), 0);
    EXPECT_EQ(ErrorOf([&] { image.Call("DecompressFrame", 1); }), Error::NoPixelData);

    const ScopedSetting noSmoothing("NoSmoothing", 1, 0);
    EXPECT_EQ(Create("DicomImage").Get("MinificationMode").Long(), 1);
}

TEST(DicomImage, SettersBringValuesIntoRange) {
    // Flip and rotation wrap modulo 4, so 5 becomes 1 and -1 becomes 3. Frame 17 of 15 wraps to 2,
    // while 0 stays 0. A zoom very close to 1 snaps to 1, and NaN gives way to a usable number.
    const struct {
        const char* property;
        Variant given;
        double stored;
    } cases[] = {
        {"Width", 0, 1},  {"FlipState", 5, 1}, {"RotateState", -1, 3},
        {"Frame", 17, 2}, {"Frame", 0, 0},     {"Zoom", 1.0005, 1},
        {"Zoom", NaN, 1}, {"Zoom", 2.5, 2.5},  {"CubicSplineAlpha", NaN, -0.75},
    };
    for (const auto& [property, given, stored] : cases) {
        const Value image = Sample("rtdose.dcm");  // 15 frames
        image.Put(property, given);
        EXPECT_EQ(image.Get(property).Double(), stored) << property;
    }

    const Value image = Create("DicomImage");
    // Overlay indexes wrap modulo 16: 17 is index 1 and -1 is index 15.
    image.Put("OverlayVisible", 17, true);
    image.Put("OverlayColour", -1, 0xFF);
    EXPECT_TRUE(image.Get("OverlayVisible", 1).Bool());
    EXPECT_FALSE(image.Get("OverlayVisible", 0).Bool());
    EXPECT_EQ(image.Get("OverlayColour", 15).Long(), 0xFF);

    const ScopedSetting trap("TrapNAN", 1, 0);
    EXPECT_EQ(ErrorOf([&] { image.Put("Zoom", NaN); }), Error::Text);
}

TEST(DicomImage, StartsWithAndReturnsToItsStoredWindow) {
    const Value image = Sample("MR_small.dcm");
    EXPECT_EQ(image.Get("Level").Long(), 600);
    image.Put("Width", 5);
    image.Call("SetDefaultWindows");
    EXPECT_EQ(image.Get("Width").Long(), 1600);
}

TEST(DicomImage, ReportsTheStatisticsOfARealCt) {
    const Value image = Sample("CT_small.dcm");  // 128 x 128, stored 128 to 2191, intercept -1024
    EXPECT_EQ(image.Get("MinimumPixelValue", false).Long(), 128);
    EXPECT_EQ(image.Get("MaximumPixelValue", true).Long(), 2191 - 1024);

    // The step of 4096 cuts 0 to 8191 into two bins. The greatest stored value is 2191, so all
    // 16384 pixels fall into the first.
    const Value histogram = image.Call("Histogram", 0, 8191, 4096);
    EXPECT_EQ(SafeArray(histogram).Bounds().lower, 1);
    EXPECT_THAT(histogram.Array<long>(), ElementsAre(128 * 128, 0));
    EXPECT_EQ(ErrorOf([&] { image.Call("Histogram", 0, 10, 0); }), Error::Text);
}

TEST(DicomImage, TheLookupTableRisesAcrossTheWindow) {
    const Value image = Sample("CT_small.dcm");
    image.Put("Level", 0);
    image.Put("Width", 100);
    // Stored 924 to 1124 is -100 to 100 after the intercept, so the table begins below the window
    // and ends above it. Each of the 201 entries has three colours, which vary fastest.
    const Value table = image.Get("LookupTable", 924, 1124, true, true, true, false);
    EXPECT_EQ(SafeArray(table).Bounds(1).lower, 1);
    EXPECT_EQ(SafeArray(table).Bounds(2).lower, 0);

    const std::vector<long> entries = table.Array<long>();
    ASSERT_EQ(entries.size(), 3U * 201);
    EXPECT_EQ(entries.front(), 0);
    EXPECT_EQ(entries.back(), 65535);
    // Entry 100 is stored 1024, or 0 after rescaling, the centre of the window. One step there is
    // about 65535 / 100 = 655, so 700 allows for one.
    EXPECT_NEAR(entries[3 * 100], 32768, 700);
    EXPECT_EQ(entries[3 * 100], entries[3 * 100 + 2]);

    // The first case ends before it begins; in the second, an entry count of last - first + 1
    // would overflow a long.
    for (const long last : {-1L, std::numeric_limits<long>::max()}) {
        EXPECT_EQ(ErrorOf([&] { image.Get("LookupTable", 0, last, true, true, true, false); }),
                  Error::SubscriptOutOfRange);
    }
}

/// Counts how often a frame has to be decoded.
class CountedPixels final : public CPixelData {
public:
    CountedPixels() : CPixelData(uid::RLELossless) {}

    int decodes = 0;

private:
    CPixelBufferPtr ProduceFrame(CMessage&, int) override {
        ++decodes;
        return CPixelBuffer::AllocateZeroed(1);
    }
};

TEST(DicomImage, KeepsOnlyTheShownFrameDecodedUnlessToldToCache) {
    for (const bool cache : {false, true}) {
        const SmartPtr<CMessage> message = Described({.columns = 1, .rows = 1}, 2);
        const SmartPtr<CountedPixels> pixels = Make<CountedPixels>();
        message->SetPixelData(pixels);
        const CDispPtr<DicomImage> image = Make<DicomImage>(message, DisplayState{});
        image->SetCacheDecompressed(cache);
        // Visiting 1, 2, 1, 2 takes four decodes when a frame is dropped on leaving it, and two
        // when both are kept.
        for (const int frame : {1, 2, 1, 2}) {
            image->SetFrame(frame);
            message->GetFrame(frame);
        }
        EXPECT_EQ(pixels->decodes, cache ? 2 : 4);
    }
}

}  // namespace
}  // namespace halvane::test
