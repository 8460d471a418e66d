/*
 * Converts between a label's coordinates and the screen, and builds the rotations used in drawing.
 * LabelSpace settles its geometry, orientation and extent once, in its constructor, and the
 * conversions in both directions then share them. Rotation holds a matrix that can either move
 * single points or be selected into a device context.
 */
#include "image/labels/label_space.h"

#include <cmath>
#include <numbers>

#include "image/labels/label.h"

namespace halvane {
namespace {

constexpr int ScreenLimit = 1 << 20;

}  // namespace

LabelSpace::LabelSpace(bool imageTied, bool scaleWithCell, const CellGeometry& geometry, const ImageView* view)
    : geometry_{.cell = geometry.cell, .image = geometry.cell, .zoom = {}}, extent_(geometry.cell.Extent()) {
    // A tied label without an image falls through both branches and keeps the plain geometry of
    // the cell.
    if (imageTied && view) {
        geometry_ = geometry;
        orientation_ = GetOrientationFlags(*view);
        turn_ = DisplayTurn::Of(*view);
        extent_ = GetPlaneSize(*view);
    } else if (scaleWithCell && !imageTied) {
        // The zoom needs the cell's size, so it is taken before the extent is replaced. In a cell
        // 500 wide it is 0.5, and position 1000 lands on the far edge.
        geometry_.zoom = {extent_.width * 0.001F, extent_.height * 0.001F};
        extent_ = ThousandthsOfCell;
    }
}

Point LabelSpace::ToScreen(double x, double y) const {
    const Point point =
        CoordTransform(geometry_, orientation_).ToScreenF({static_cast<float>(x), static_cast<float>(y)});
    return {std::clamp(point.x, -ScreenLimit, ScreenLimit), std::clamp(point.y, -ScreenLimit, ScreenLimit)};
}

Point LabelSpace::ToLabel(Point onScreen) const {
    const Point stored = orientation_.ToStored(onScreen - geometry_.image.TopLeft(), geometry_.image.Extent());
    // The orientation is already undone here, so on a transposed image the stored x ran along the
    // screen's y and needs that axis's zoom.
    const AxisZoom zoom = orientation_.transposed ? AxisZoom{Zoom().y, Zoom().x} : Zoom();
    return {Truncate(std::round(stored.x / zoom.x)), Truncate(std::round(stored.y / zoom.y))};
}

Rotation::Rotation(double degrees, Point centre, AxisZoom zoom) {
    const double radians = std::fmod(degrees, 360) * std::numbers::pi / 180;
    // With a zoom of 1 by 2, a quarter turn takes a point 10 to the right of the centre to 20
    // below it.
    const double aspect = zoom.y / zoom.x;
    if (radians == 0 || !std::isfinite(radians) || !std::isnormal(aspect)) {
        return;
    }
    const auto cosine = static_cast<float>(std::cos(radians));
    const auto down = static_cast<float>(std::sin(radians) * aspect);
    const auto across = static_cast<float>(-std::sin(radians) / aspect);
    // The last two terms are chosen so that the centre maps to itself.
    matrix_ = {.eM11 = cosine,
               .eM12 = down,
               .eM21 = across,
               .eM22 = cosine,
               .eDx = centre.x - cosine * centre.x - across * centre.y,
               .eDy = centre.y - down * centre.x - cosine * centre.y};
}

Point Rotation::Apply(Point point) const {
    return {Truncate(std::round(point.x * matrix_.eM11 + point.y * matrix_.eM21 + matrix_.eDx)),
            Truncate(std::round(point.x * matrix_.eM12 + point.y * matrix_.eM22 + matrix_.eDy))};
}

void Rotation::Select(HDC dc) const {
    if (!IsIdentity()) {
        // GDI accepts a world transform only in advanced mode, so the mode comes first.
        // Multiplying from the left applies the rotation before any transform already set.
        SetGraphicsMode(dc, GM_ADVANCED);
        ModifyWorldTransform(dc, &matrix_, MWT_LEFTMULTIPLY);
    }
}

}  // namespace halvane
