/*
 * Subtracts masks from one-row images small enough to work out by hand. AddMaskItem puts a mask
 * item into a message or presentation state, Difference runs SubtractMask on one frame, and an
 * empty list stands for no subtraction. The tests alter the same image between calls, so the order
 * of their steps matters.
 */
#include <gmock/gmock.h>

#include "image/render/render_stages.h"
#include "image/stage_image.h"

namespace halvane::test {
namespace {

const Numbers Unsubtracted;

CMessage& AddMaskItem(CMessage& message, const char* operation, const Words& maskFrames = {}) {
    const SmartPtr<CMessage> item = Make<CMessage>();
    item->AddString(tag::MaskOperation, operation);
    item->AddBinary<std::uint16_t>(tag::MaskFrameNumbers, maskFrames);
    message.SetSingleItemSequence(tag::MaskSubtractionSequence, item);
    return *item;
}

// Also checks that HasMask says yes exactly when SubtractMask gives values. The cache is new for
// each call, so nothing kept from before a change to the image can serve after it.
Numbers Difference(const StageImage& image, int frame, int width = 1, AxisZoom zoom = {}) {
    RenderCache cache;
    const auto values =
        SubtractMask(image.View(), cache, {.target = {.bounds = {0, 0, width, 1}}, .zoom = zoom, .frame = frame});
    EXPECT_EQ(HasMask(image.View(), frame), values.has_value());
    Numbers differences;
    for (const std::uint16_t value : values.value_or(Words{})) {
        // The sign is lost in 16 unsigned bits: 700 - 1001 arrives as 65235 and is read back here
        // as -301.
        differences.push_back(static_cast<std::int16_t>(value));
    }
    return differences;
}

StageImage FiveFrames() {
    return {{.columns = 1, .rows = 1, .bitsAllocated = 16}, {1000, 1003, 1100, 1300, 700}};
}

TEST(Mask, AveragedMaskFramesAreTakenFromAveragedContrastFrames) {
    const StageImage image = FiveFrames();
    // Frames 0 and 6 do not exist and are left out, so the mask is (1000 + 1003) / 2, cut to 1001.
    CMessage& item = AddMaskItem(*image.message, "AVG_SUB", {0, 1, 2, 6});
    EXPECT_EQ(Difference(image, 5), Numbers{700 - 1001});

    // Frame 3 becomes (1100 + 1300) / 2 = 1200, while frame 5 has no next frame to average with.
    item.AddUS(tag::ContrastFrameAveraging, 2);
    EXPECT_EQ(Difference(image, 3), Numbers{1200 - 1001});
    EXPECT_EQ(Difference(image, 5), Unsubtracted);

    // The ranges are 1 to 2 and 4 to 4; the odd 3 at the end opens none. Frame 4 still averages
    // with frame 5, which lies outside them.
    item.AddBinary<std::uint16_t>(tag::ApplicableFrameRange, Words{1, 2, 4, 4, 3});
    EXPECT_EQ(Difference(image, 3), Unsubtracted);
    EXPECT_EQ(Difference(image, 4), Numbers{1000 - 1001});
}

TEST(Mask, TimeIntervalDifferencingLooksBackByItsOffset) {
    const StageImage image = FiveFrames();
    CMessage& item = AddMaskItem(*image.message, "TID");
    EXPECT_EQ(Difference(image, 4), Numbers{200});
    EXPECT_EQ(Difference(image, 1), Unsubtracted);
    // A negative offset looks ahead: frame 1 less frame 3 is 1000 - 1100.
    item.AddUS(tag::TIDOffset, static_cast<std::uint16_t>(-2));
    EXPECT_EQ(Difference(image, 1), Numbers{-100});
}

TEST(Mask, MaskFrameServesOnlyWhereThereIsNoItemAndNoPresentationState) {
    StageImage image = FiveFrames();
    AddMaskItem(*image.message, "avg_sub", {2});
    image.state.maskFrame = 1;
    EXPECT_EQ(Difference(image, 4), Unsubtracted);
    image.state.mask = 0;
    EXPECT_EQ(Difference(image, 4), Unsubtracted);
    // With a number past the one item there is, the plain mask frame serves: 1300 - 1000. With 0
    // it does not.
    image.state.mask = 2;
    EXPECT_EQ(Difference(image, 4), Numbers{300});

    image.state.presentation = Make<CMessage>();
    EXPECT_EQ(Difference(image, 4), Unsubtracted);
    AddMaskItem(*image.state.presentation, "AVG_SUB", {3}).AddEmpty(tag::ApplicableFrameRange);
    EXPECT_EQ(Difference(image, 4), Numbers{200});
}

TEST(Mask, ValuesOnEitherSideOfZeroAverageTruly) {
    const StageImage image({.columns = 1, .rows = 1, .bitsAllocated = 16}, {-30, 10, 50, 100});
    image.message->AddUS(tag::PixelRepresentation, 1);
    // The mask is (-30 + 10 + 50) / 3 = 10; read without its sign, -30 would count as 65506.
    AddMaskItem(*image.message, "AVG_SUB", {1, 2, 3});
    EXPECT_EQ(Difference(image, 4), Numbers{90});
}

TEST(Mask, AShiftedMaskStaysRegisteredAtAnyZoomAndOrientation) {
    StageImage image({.columns = 4, .rows = 1, .bitsAllocated = 16}, {5, 5, 90, 5, /* contrast */ 5, 90, 5, 6});
    // The mask moves one column left, which lines up the two 90s; the last column, left without a
    // mask pixel, takes the edge value: 6 - 5 = 1.
    AddMaskItem(*image.message, "AVG_SUB", {1}).AddBinary<float>(tag::MaskSubPixelShift, std::vector{0.0F, -1.0F});
    EXPECT_EQ(Difference(image, 2, 4), (Numbers{0, 0, 0, 1}));
    image.state.flipState = DicomImageFlipState::Horizontal;
    EXPECT_EQ(Difference(image, 2, 8, {2, 2}), (Numbers{1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Mask, OverlaysArePaintedOverTheDifferenceAndTakeNoPartInIt) {
    StageImage image({.columns = 2, .rows = 1, .bitsAllocated = 16}, {10, 10, 30, 50});
    image.message->AddUS(tag::OverlayData, 0b10);
    image.state.overlays[0].visible = true;
    image.state.maskFrame = 1;
    image.state.frame = 2;
    EXPECT_EQ(Difference(image, 2, 2), (Numbers{20, 40}));
    EXPECT_EQ(image.Rendered({0, 0, 2, 1}, OutputFormat::Grey16, {}, 12), (Numbers{20, 4095}));
}

}  // namespace
}  // namespace halvane::test
