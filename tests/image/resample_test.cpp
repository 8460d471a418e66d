/*
 * Checks the filters that rendering applies when an image is scaled, sharpened or repainted in
 * part. Each test sets filter fields in the state of a StageImage and compares its rendered
 * samples with weights worked out by hand. The samples are few and chosen so that a wrong weight,
 * neighbour or rounding changes a result.
 */
#include <cmath>

#include <gmock/gmock.h>

#include "image/stage_image.h"

namespace halvane::test {
namespace {

using testing::Each;

TEST(Resample, ByDefaultOnlyAnImageShrunkBothWaysIsFiltered) {
    // The default filter at half size takes the mean of three samples, the last one repeated past
    // the edge: (0 + 30 + 90) / 3 = 40, (90 + 0 + 60) / 3 = 50 and (60 + 240 + 240) / 3 = 180.
    // Enlarged in y, the image is not filtered and gives every second sample. A length of 2 takes
    // the mean of pairs, along the turned axis too.
    StageImage image({.columns = 6, .rows = 1}, {0, 30, 90, 0, 60, 240});
    EXPECT_EQ(image.Rendered({0, 0, 3, 1}, OutputFormat::Grey8, {0.5, 0.5}), (Numbers{40, 50, 180}));
    EXPECT_EQ(image.Rendered({0, 0, 3, 1}, OutputFormat::Grey8, {0.5, 2}), (Numbers{0, 90, 60}));

    image.state.filterLength = 2;
    EXPECT_EQ(image.Rendered({0, 0, 3, 1}, OutputFormat::Grey8, {0.5, 0.5}), (Numbers{15, 45, 150}));
    image.state.rotateState = DicomImageRotateState::Right;
    EXPECT_EQ(image.Rendered({0, 0, 1, 3}, OutputFormat::Grey8, {0.5, 0.5}), (Numbers{15, 45, 150}));
}

TEST(Resample, KernelsAnswerAnImpulseWithTheirWeights) {
    StageImage image({.columns = 5, .rows = 1}, {60, 60, 120, 60, 60});
    image.state.magnificationMode = FilterMode::BSpline;
    // The B-spline weighs a sample by 4/6 and its neighbours by 1/6, so the impulse of 60 adds 40
    // and 10.
    EXPECT_EQ(image.Rendered({0, 0, 5, 1}), (Numbers{60, 70, 100, 70, 60}));

    image.state.magnificationMode = FilterMode::CubicSpline;
    EXPECT_EQ(image.Rendered({0, 0, 5, 1}), (Numbers{60, 60, 120, 60, 60}));
    // Keys's kernel with a = -0.75 is -0.0352, -0.1055, 0.2617 and 0.8789 at 1.75, 1.25, 0.75 and 0.25.
    EXPECT_EQ(image.Rendered({1, 0, 9, 1}, OutputFormat::Grey8, {2, 2}), (Numbers{57, 53, 75, 112, 112, 75, 53, 57}));

    // Sharpening adds the difference from the mean of three samples, times the enhancement. That
    // mean is 80 at the impulse and beside it, which gives 120 + 40 = 160 and 60 - 20 = 40. Ten
    // times as much leaves the range and is clamped to 255 and 0.
    image.state.unsharpLength = 1;
    image.state.unsharpEnhancement = 1;
    EXPECT_EQ(image.Rendered({0, 0, 5, 1}), (Numbers{60, 40, 160, 40, 60}));
    image.state.unsharpEnhancement = 10;
    EXPECT_EQ(image.Rendered({0, 0, 5, 1}), (Numbers{60, 0, 255, 0, 60}));
}

// Weights must add up to exactly one, because at 65001 even a tiny error in the sum changes the
// result. The lengths, the unknown mode 99, the NaN and the zoom near zero are settings that must
// neither fail nor reach the pixels.
TEST(Resample, AFlatImageStaysFlatWhateverTheHostSets) {
    StageImage image({.columns = 3, .rows = 3, .bitsAllocated = 16}, Numbers(9, 65001));
    for (const FilterMode mode : {FilterMode::BSpline, FilterMode::CubicSpline, FilterMode::MovingAverage,
                                  FilterMode::CustomDLL, FilterMode{99}}) {
        image.state.magnificationMode = image.state.minificationMode = mode;
        for (const short length : {-5, 0, 7, 32767}) {
            image.state.filterLength = image.state.unsharpLength = length;
            for (const float enhancement : {0.0F, 1.5F, NAN}) {
                image.state.unsharpEnhancement = enhancement;
                for (const float zoom : {1e-9F, 0.3F, 2.7F}) {
                    ASSERT_THAT(image.Rendered({-1, -1, 2, 2}, OutputFormat::Grey16, {zoom, zoom}, 16), Each(65001));
                }
            }
        }
    }
}

// The second render starts at target pixel 5, yet its filter must still read the source samples to
// the left of it. Repeating the edge of the repainted area instead would give other values there.
TEST(Resample, APartialRepaintLeavesNoSeam) {
    StageImage image({.columns = 12, .rows = 1}, {0, 250, 10, 90, 200, 30, 170, 0, 255, 80, 20, 140});
    image.state.magnificationMode = FilterMode::CubicSpline;
    for (const float zoom : {0.7F, 3.0F}) {
        const Numbers whole = image.Rendered({0, 0, 8, 1}, OutputFormat::Grey8, {zoom, zoom});
        EXPECT_EQ(image.Rendered({5, 0, 8, 1}, OutputFormat::Grey8, {zoom, zoom}),
                  Numbers(whole.begin() + 5, whole.end()));
    }
}

TEST(Resample, ChannelsAreFilteredApartAndGreyFillsAllThree) {
    const StageImage colour({.columns = 2, .rows = 1, .samples = 3}, {30, 0, 90, 60, 3, 0}, "RGB");
    // Each channel is its own mean of three with the edge repeated: red (30 + 60 + 60) / 3 = 50,
    // green (0 + 3 + 3) / 3 = 2 and blue (90 + 0 + 0) / 3 = 30, written in the order of Bgr.
    EXPECT_EQ(colour.Rendered({0, 0, 1, 1}, OutputFormat::Bgr, {0.5, 0.5}), (Numbers{30, 2, 50}));
    const StageImage grey({.columns = 2, .rows = 1}, {30, 60});
    EXPECT_EQ(grey.Rendered({0, 0, 1, 1}, OutputFormat::Bgr, {0.5, 0.5}), (Numbers{50, 50, 50}));
}

}  // namespace
}  // namespace halvane::test
