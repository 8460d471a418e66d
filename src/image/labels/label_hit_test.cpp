/*
 * Decides whether a point hits a label. HitTest works on a copy of the label's state, brings it to
 * the cell's pixels if needed, and swaps in the last drawn box for automatically sized text. Then
 * it takes one of two ways: labels with an inside are tested by the region they cover, and lines
 * and very flat shapes by the distance to their outline. The scaling has to come first, because
 * the text box and the margin are used in the scaled units.
 */
#include "image/labels/label_hit_test.h"

#include <algorithm>
#include <cmath>

#include "frame/settings.h"
#include "image/dicom_image.h"
#include "image/labels/label_outline.h"
#include "image/labels/label_region.h"

namespace halvane {
namespace {

using Position = BasicPoint<double>;

/// How far beyond its ends a segment can be hit, as a share of its length.
constexpr double Overshoot = 0.1;

/// From thousandths of the cell to its pixels, in which the margin and the angle apply.
void ScaleToCell(Label& label, Size cell) {
    // In a cell 800 pixels wide, 250 thousandths become 200. Working in doubles keeps the product
    // from overflowing.
    const auto across = [&](double x) { return x * cell.width / ThousandthsOfCell.width; };
    const auto down = [&](double y) { return y * cell.height / ThousandthsOfCell.height; };
    label.left = static_cast<float>(across(label.left));
    label.top = static_cast<float>(down(label.top));
    label.width = static_cast<float>(across(label.width));
    label.height = static_cast<float>(down(label.height));
    for (Point& point : label.points) {
        point = {Truncate(across(point.x)), Truncate(down(point.y))};
    }
    // The text box was stored in the label's coordinates, so it is in thousandths as well.
    const Rect box = label.textBox;
    label.textBox = {Truncate(across(box.left)), Truncate(down(box.top)), Truncate(across(box.right)),
                     Truncate(down(box.bottom))};
}

bool IsNearSegment(Point from, Point to, Position point, double margin) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const Position offset{point.x - from.x, point.y - from.y};
    const double lengthSquared = dx * dx + dy * dy;
    // 0 at the start of the segment and 1 at its end. The ends must differ, or this divides by
    // zero.
    const double along = (offset.x * dx + offset.y * dy) / lengthSquared;
    // The distance from the line times the segment's length, so the test below needs no square
    // root. From (0, 0) to (100, 0) with a margin of 3, the point (-9, 2) hits: along is -0.09,
    // and 40,000 is below 90,000. At a distance of exactly 3 it would miss.
    const double aside = offset.x * dy - offset.y * dx;
    return along > -Overshoot && along < 1 + Overshoot && aside * aside < margin * margin * lengthSquared;
}

bool IsNearPath(const std::vector<Point>& path, Position point, int margin) {
    // Repeated points make segments without length, which are skipped. A path of fewer than two
    // points is never hit.
    const auto isHit = [&](Point from, Point to) { return from != to && IsNearSegment(from, to, point, margin); };
    return std::ranges::adjacent_find(path, isHit) != path.end();
}

std::vector<Point> Closed(std::vector<Point> path) {
    if (!path.empty()) {
        path.push_back(path.front());
    }
    return path;
}

std::vector<Point> OutlineOf(const DicomLabel& label, const Label& shape) {
    if (shape.type == LabelType::Polygon) {
        return Closed(shape.points);
    }
    // An interpolated label is tested along the straight lines between its points, not along the
    // drawn curve.
    if (shape.type == LabelType::PolyLine || shape.type == LabelType::Interpolated) {
        return shape.points;
    }
    const CDispPtr<DicomImage> image = label.OwnerImage();
    return GetOutlinePoints(label, {.line = shape.GetRect(), .image = image.Get(), .inImagePixels = shape.imageTied});
}

Rect BoxOf(const Label& shape) {
    const bool madeOfPoints = shape.type == LabelType::Polygon || shape.type == LabelType::Bitmap;
    return madeOfPoints ? BoundsOf(shape.points) : GetUprightBox(shape);
}

/// Lines, and shapes too flat to aim inside.
bool IsHitByOutline(const Label& shape, int margin) {
    using enum LabelType;
    if (shape.IsTextType() || shape.type == Bitmap) {
        return false;
    }
    const Rect box = BoxOf(shape);
    const bool hasInside =
        shape.type == Ellipse || shape.type == Rectangle || shape.type == Polygon || shape.type == Ruler;
    // One flat side is enough: with a margin of 3, a rectangle 200 wide and 3 high is tested by
    // its outline.
    return !hasInside || box.Width() <= margin || box.Height() <= margin;
}

bool IsInRegion(const Label& shape, Point point, int margin) {
    const auto covers = [&](Point pixel) { return !GetRegionRuns(shape, Rect::At(pixel, {1, 1})).empty(); };
    // Moves a coordinate towards the centre by the margin at most, and not past it. For a box from
    // 100 to 200 and a margin of 3, a click at 98 becomes 101 and so lands inside.
    const auto towards = [margin](int centre, int from) { return std::clamp(centre, from - margin, from + margin); };
    const Rect box = BoxOf(shape);
    const Point pulled{towards((box.left + box.right) / 2, point.x), towards((box.top + box.bottom) / 2, point.y)};
    // A polygon has to be hit exactly, as the centre of its box may lie outside it.
    return covers(point) || (shape.type != LabelType::Polygon && covers(pulled));
}

}  // namespace

bool HitTest(const DicomLabel& label, Point point, Size cell) {
    // A copy, so the changes below don't reach the label.
    Label shape = label.State();
    if (shape.scaleWithCell && !shape.imageTied) {
        if (cell.IsEmpty()) {
            return false;
        }
        ScaleToCell(shape, cell);
    }
    if (shape.IsTextType() && shape.autoSize) {
        // The stored box takes no account of the label's angle, so the angle is dropped with it.
        shape.SetRect(shape.textBox);
        shape.angle = 0;
    }
    const int margin = Truncate(GetRegWord("HitMargin", 3));
    point = {Truncate(point.x), Truncate(point.y)};
    if (!IsHitByOutline(shape, margin)) {
        return IsInRegion(shape, point, margin);
    }
    // The outline is not rotated, so the point is turned back to meet it.
    const Position upright = Unrotation(shape)({static_cast<double>(point.x), static_cast<double>(point.y)});
    return IsNearPath(OutlineOf(label, shape), upright, margin);
}

}  // namespace halvane
