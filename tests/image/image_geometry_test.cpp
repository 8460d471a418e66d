/*
 * Checks how a stored image is placed on the screen: its orientation, plane, pixel shape, zoom,
 * scroll and displayed area, and the way back from a screen point to a stored one. Tests change
 * the fixture's image, display state, viewport or presentation state and then ask the geometry
 * functions about a fresh View(). The image is 200 by 100 with 30 frames, so swapped axes show up
 * in the numbers. Corrupt and extreme values are tried along with ordinary ones.
 */
#include "image/image_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "image/coord_transform.h"
#include "image/presentation/applicable_item.h"
#include "pixel/images.h"

namespace halvane::test {
namespace {

using Flip = DicomImageFlipState;
using Plane = DicomImagePlane;
using Rotate = DicomImageRotateState;

class Geometry : public testing::Test {
protected:
    ImageView View() const { return {*image_, state_, viewport_}; }

    // Until this is called there is no viewport. It replaces the whole viewport, so a scroll
    // position or pixel size set earlier is gone.
    void ShowIn(Rect cell) { viewport_ = Viewport{.cell = cell}; }

    /// Attaches a presentation state and returns its Displayed Area Selection item.
    SmartPtr<CMessage> Present(std::array<std::int32_t, 2> first, std::array<std::int32_t, 2> last, int degrees = 0,
                               const char* flip = "N") {
        SmartPtr<CMessage> item = Make<CMessage>();
        item->AddBinary<std::int32_t>(tag::DisplayedAreaTopLeftHandCorner, first);
        item->AddBinary<std::int32_t>(tag::DisplayedAreaBottomRightHandCorner, last);
        state_.presentation = Make<CMessage>();
        state_.presentation->SetSingleItemSequence(tag::DisplayedAreaSelectionSequence, item);
        state_.presentation->AddUS(tag::ImageRotation, degrees);
        state_.presentation->AddString(tag::ImageHorizontalFlip, flip);
        return item;
    }

    /// Where the stored point (10, 20) is shown.
    Point Shown() const {
        const Orientation orientation = GetOrientationFlags(View());
        return orientation.ToDisplayed(Point{10, 20}, orientation.Apply(GetPlaneSize(View())));
    }

    SmartPtr<CMessage> image_ = Described({.columns = 200, .rows = 100}, 30);
    DisplayState state_;
    std::optional<Viewport> viewport_;
};

TEST_F(Geometry, AnImageIsFlippedAndThenTurned) {
    // Points lie on the edges between pixels, so a horizontal flip takes 10 to 200 - 10 = 190.
    // With a left turn after it, (190, 20) goes to (20, 200 - 190) = (20, 10). Turning first would
    // have given (80, 190).
    const std::tuple<Flip, Rotate, Point> cases[]{
        {Flip::Normal, Rotate::Normal, {10, 20}},  {Flip::Horizontal, Rotate::Normal, {190, 20}},
        {Flip::Normal, Rotate::Left, {20, 190}},   {Flip::Horizontal, Rotate::Left, {20, 10}},
        {Flip::Normal, Rotate::Right, {80, 10}},   {Flip::Vertical, Rotate::Right, {20, 10}},
        {Flip::Vertical, Rotate::Half, {190, 20}}, {Flip::Both, Rotate::Left, {80, 10}}};
    for (const auto& [flip, rotate, expected] : cases) {
        state_.flipState = flip;
        state_.rotateState = rotate;
        EXPECT_EQ(Shown(), expected) << "flip " << static_cast<int>(flip) << ", turn " << static_cast<int>(rotate);
    }
}

TEST_F(Geometry, APresentationStateTurnsClockwiseAndThenFlipsWhateverTheImageSays) {
    // Must have no effect below: at 0 degrees without a flip the point stays at (10, 20).
    state_.rotateState = Rotate::Left;
    const std::tuple<int, const char*, Point> cases[]{
        {0, "N", {10, 20}},  {90, "N", {80, 10}}, {180, "N", {190, 80}}, {270, "N", {20, 190}},
        {0, "Y", {190, 20}}, {90, "Y", {20, 10}}, {180, "Y", {10, 80}},  {270, "Y", {80, 190}}};
    for (const auto& [degrees, flip, expected] : cases) {
        Present({1, 1}, {200, 100}, degrees, flip);
        EXPECT_EQ(Shown(), expected) << degrees << flip;
    }
}

TEST_F(Geometry, EachPlaneHasTheExtentsAndSpacingsOfItsAxes) {
    image_->AddString(tag::PixelSpacing, "1\\0.5");
    image_->AddString(tag::SpacingBetweenSlices, "-4");
    // The aspect is the vertical spacing over the horizontal one, and the sign of the slice
    // spacing is dropped: XZ has 4 / 0.5 = 8 and ZX 0.5 / 4 = 0.125. An unknown plane is empty,
    // with square pixels.
    const std::tuple<Plane, Size, int, double> cases[]{
        {Plane::XY, {200, 100}, 30, 2}, {Plane::XZ, {200, 30}, 100, 8},     {Plane::YX, {100, 200}, 30, 0.5},
        {Plane::YZ, {100, 30}, 200, 4}, {Plane::ZX, {30, 200}, 100, 0.125}, {Plane::ZY, {30, 100}, 200, 0.25},
        {Plane{7}, {0, 0}, 0, 1}};
    for (const auto& [plane, size, depth, aspect] : cases) {
        SCOPED_TRACE(static_cast<int>(plane));
        state_.plane = plane;
        EXPECT_EQ(GetPlaneSize(View()), size);
        EXPECT_EQ(GetPlaneDepth(View()), depth);
        EXPECT_EQ(GetPixelAspect(View()), aspect);
    }
}

TEST_F(Geometry, TheFirstValueOfASpacingOrRatioIsTheVerticalOne) {
    // The spacing goes before the ratio, which steps in when the spacing is unusable, as with 0\1.
    // One axis is stretched and the other kept: an aspect of 2 doubles the height, while 0.5
    // doubles the width. A ratio of 1\20 on its own changes nothing, and an enormous aspect stops
    // at CoordinateLimit.
    const std::tuple<const char*, const char*, Size> cases[]{
        {"1\\0.5", "1\\4", {200, 200}}, {"0.5\\1", "", {400, 100}},    {"0\\1", "3\\1", {200, 300}},
        {"", "1\\20", {200, 100}},      {"1e300\\1", "2", {200, 100}}, {"1e30\\1e-30", "", {200, CoordinateLimit}}};
    for (const auto& [spacing, ratio, size] : cases) {
        image_->AddString(tag::PixelSpacing, spacing);
        image_->AddString(tag::PixelAspectRatio, ratio);
        EXPECT_EQ(GetDisplayedSize(View()), size) << spacing << " " << ratio;
    }
}

TEST_F(Geometry, TheScreensPixelShapeCountsOnlyInTheViewerAndWhenItIsPlausible) {
    viewport_ = Viewport{.cell = {0, 0, 600, 600}, .pixelSizeX = 0.5F, .pixelSizeY = 0.25F};
    for (const Rotate rotate : {Rotate::Normal, Rotate::Left}) {
        state_.rotateState = rotate;
        // The screen's pixels are 0.5 / 0.25 = 2 times as wide as high, so the vertical zoom is
        // doubled, and turning the image doesn't alter that.
        EXPECT_EQ(GetAxisZoom(View(), 3), (AxisZoom{3, 6}));
        EXPECT_EQ(GetAxisZoom(View().OutsideViewer(), 3), (AxisZoom{3, 3}));
    }
    viewport_->pixelSizeY = 0;
    EXPECT_EQ(GetPixelAspect(View()), 1);
}

TEST_F(Geometry, AFittedImageFillsOneAxisOfItsCellAndIsCentredOnTheOther) {
    ShowIn({10, 20, 310, 420});
    // The extra 0.99 keeps rounding errors from costing a pixel: 200 * 300.99 / 200, cut to a
    // whole number, is still 300.
    EXPECT_FLOAT_EQ(ComputeZoom(View()), 300.99F / 200);
    EXPECT_EQ(GetScreenImageRect(View()), (Rect{10, 144, 310, 294}));

    state_.rotateState = Rotate::Right;
    // Centring appears as a negative scroll: the image starts at 10 + 49 = 59.
    EXPECT_EQ(GetActualScroll(View()), (Point{-49, 0}));
    EXPECT_EQ(CellGeometry::Of(View(), viewport_->cell).image, (Rect{59, 20, 259, 420}));
    EXPECT_EQ(CellGeometry::Of(View().OutsideViewer(), {}).image, (Rect{0, 0, 100, 200}));

    image_->RemoveAttribute(tag::Rows);
    EXPECT_EQ(ComputeZoom(View()), 0);
    EXPECT_EQ(GetScreenImageRect(View()), Rect{});
}

TEST_F(Geometry, ScrollComesFromTheBarsOrElseTheImageAndIsClampedToWhatOverhangs) {
    ShowIn({0, 0, 300, 300});
    state_.stretchToFit = false;
    state_.zoom = 2;
    state_.scrollX = 150;
    // At zoom 2 the image is 400 wide, and the scroll stored with it isn't clamped here: 400 - 150
    // = 250 remain. ClampScroll below allows 400 - 300 = 100 across, and nothing down, where 200
    // fits into 300.
    EXPECT_EQ(GetScreenImageRect(View()), (Rect{0, 0, 250, 200}));
    EXPECT_EQ(CellGeometry::Of(View(), viewport_->cell, 0, false).image.TopLeft(), Point{});
    EXPECT_EQ(ClampScroll(View(), {150, 40}), (Point{100, 0}));

    state_.scrollX = LONG_MIN;
    EXPECT_EQ(GetScreenImageRect(View()), Rect{});

    viewport_->scrollPosition = Point{7, 9};
    EXPECT_EQ(GetActualScroll(View()), (Point{7, 9}));
}

TEST_F(Geometry, ADisplayedAreaTurnsWithTheImage) {
    ShowIn({0, 0, 80, 200});
    Present({11, 21}, {110, 60});
    EXPECT_EQ(GetDisplayedArea(View()), (Rect{10, 20, 110, 60}));

    // The corners are named as they appear after the turn, so the first one has the larger row.
    // Stored (10, 60) is shown at (100 - 60, 10) = (40, 10).
    Present({11, 60}, {110, 21}, 90);
    EXPECT_EQ(GetDisplayedArea(View()), (Rect{40, 10, 80, 110}));
    EXPECT_EQ(GetDisplayedSize(View()), (Size{80, 200}));
    EXPECT_EQ(GetScreenImageRect(View()), viewport_->cell);
    EXPECT_EQ(MapPointToImage(View(), {0, 0}), (Point{10, 60}));
    // The whole image is placed, not just the area: 100 by 200 at zoom 3, moved so that the area's
    // corner, (40, 10) * 3, falls on the origin.
    EXPECT_EQ(CellGeometry::Of(View(), {}, 3, false).image, Rect::At({-120, -30}, {300, 600}));

    Present({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 180)->AddString(tag::PresentationSizeMode, "TRUE SIZE");
    EXPECT_EQ(GetScreenImageRect(View()), viewport_->cell);

    Present({1, 1}, {5, 5})->RemoveAttribute(tag::DisplayedAreaBottomRightHandCorner);
    EXPECT_EQ(GetDisplayedSize(View(), {.zoom = 1}), (Size{200, 100}));
}

TEST_F(Geometry, APresentationStateSetsTheZoomByItsSizeMode) {
    ShowIn({0, 0, 400, 400});
    state_.zoom = 9;
    const SmartPtr<CMessage> item = Present({1, 1}, {200, 100});
    item->AddString(tag::PresentationPixelSpacing, "0.15\\0.3");
    item->AddBinary<float>(tag::PresentationPixelMagnificationRatio, std::array{2.5F});
    // The state's own zoom of 9 is ignored, and the mode is recognised whatever its case. To fit,
    // the spacing first widens the image to 400.
    for (const auto& [mode, zoom] :
         {std::pair{"Scale To Fit", 400.99F / 400}, {"MAGNIFY", 2.5F}, {"TRUE SIZE", 0.5F}, {"OTHER", 1.0F}}) {
        item->AddString(tag::PresentationSizeMode, mode);
        EXPECT_FLOAT_EQ(ComputeZoom(View()), zoom) << mode;
    }
}

TEST_F(Geometry, TheFirstItemThatNamesTheFrameOrNoImageApplies) {
    const auto itemFor = [](const std::vector<std::pair<const char*, const char*>>& images) {
        std::vector<SmartPtr<CMessage>> references;
        for (const auto& [instance, frames] : images) {
            references.push_back(Make<CMessage>());
            references.back()->AddString(tag::ReferencedSOPInstanceUID, instance);
            if (frames) {
                references.back()->AddString(tag::ReferencedFrameNumber, frames);
            }
        }
        SmartPtr<CMessage> item = Make<CMessage>();
        item->SetSequence(tag::ReferencedImageSequence, references);
        return item;
    };
    // Near misses come first: an empty list of references, and a UID that merely begins like the
    // image's. Frame 4 must not match the 14 in the third item, so it falls to the last, which has
    // no list and applies to any image.
    const SmartPtr<CMessage> items[]{itemFor({}), itemFor({{"1.2.34", nullptr}}),
                                     itemFor({{"1.2.3", "2\\ 14"}, {"1.2.3", "5"}}), Make<CMessage>()};
    EXPECT_FALSE(FindPresentationItem(View(), tag::SoftcopyVOILUTSequence, 1));

    state_.presentation = Make<CMessage>();
    state_.presentation->SetSequence(tag::SoftcopyVOILUTSequence, items);
    for (const auto& [frame, item] : {std::pair{1, 3}, {2, 2}, {4, 3}, {5, 2}, {14, 2}}) {
        EXPECT_TRUE(FindPresentationItem(View(), tag::SoftcopyVOILUTSequence, frame) == items[item]) << frame;
    }
    EXPECT_TRUE(AppliesTo(*itemFor({{"1.2.3", nullptr}}), *image_, 17));
}

TEST_F(Geometry, PointsGoToTheScreenAndBackThroughAspectTurnAndScroll) {
    ShowIn({50, 60, 350, 360});
    image_->AddString(tag::PixelSpacing, "2\\1");
    state_.stretchToFit = false;
    state_.zoom = 2;
    state_.scrollY = 5;
    state_.rotateState = Rotate::Right;
    const CoordTransform transform(CellGeometry::Of(View(), viewport_->cell), GetOrientationFlags(View()));
    // Turned right, (10, 20) becomes (80, 10). The doubled row spacing now lies across, so this is
    // (80 * 4, 10 * 2 - 5) = (320, 15), plus the cell's corner at (50, 60).
    EXPECT_EQ(transform.ToScreen({10, 20}), (Point{370, 75}));
    EXPECT_EQ(transform.ToScreenF({10.5F, 20.5F}), (Point{368, 76}));
    EXPECT_EQ(transform.ToImage({370, 75}), (Point{10, 20}));
    // This takes a point relative to the cell's corner, unlike ToImage.
    EXPECT_EQ(MapPointToImage(View(), {319, 15}), (Point{10, 20}));
}

}  // namespace
}  // namespace halvane::test
