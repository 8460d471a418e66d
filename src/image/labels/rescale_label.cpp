/*
 * Rewrites a label's position from the viewer's coordinates into the label's own. Placement holds
 * the offset, zoom and orientation to be undone, and RescaleLabel applies it to the anchor, box,
 * line width and points in place. The label must still be in the viewer's coordinates, as a second
 * call would convert it again.
 */
#include "image/labels/rescale_label.h"

#include <algorithm>

#include "image/image_geometry.h"

namespace halvane {
namespace {

using Position = BasicPoint<double>;

/// From the viewer's coordinates to a label's.
class Placement {
public:
    // An untied label only loses the corner of its cell; scroll, zoom and orientation matter to a
    // tied one.
    Placement(const ImageView& view, bool tied) : offset_(view.viewport ? -view.viewport->cell.TopLeft() : Point{}) {
        if (tied) {
            offset_ = offset_ + GetActualScroll(view);
            zoom_ = GetAxisZoom(view);
            orientation_ = GetOrientationFlags(view);
            displayed_ = orientation_.Apply(GetPlaneSize(view));
        }
    }

    // The offset is in screen pixels and so comes before the division. With a cell at 10, no
    // scroll and a zoom of 2, an x of 110 becomes 50.
    Position Unzoom(double x, double y) const { return {(x + offset_.x) / zoom_.x, (y + offset_.y) / zoom_.y}; }
    float LargerZoom() const { return std::max(zoom_.x, zoom_.y); }

    template <class T>
    BasicPoint<T> ToStored(BasicPoint<T> point) const {
        return orientation_.ToStored(point, displayed_);
    }

private:
    Point offset_;
    AxisZoom zoom_;
    Orientation orientation_;
    Size displayed_;
};

void RescaleBox(Label& label, const Placement& placement) {
    // Both corners are converted, not a corner and a size, because the orientation can mirror or
    // swap the axes.
    Position first = placement.ToStored(placement.Unzoom(label.left, label.top));
    Position last =
        placement.ToStored(placement.Unzoom(double{label.left} + label.width, double{label.top} + label.height));
    if (label.imageTied && !HasDirection(label.type)) {
        const Position lower{std::min(first.x, last.x), std::min(first.y, last.y)};
        // Gives the larger of each pair: (8, 2) and (3, 6) become (3, 2) and (8, 6). Types with a
        // direction skip this, since their corners are a start and an end.
        last = first + last - lower;
        first = lower;
    }
    label.left = static_cast<float>(first.x);
    label.top = static_cast<float>(first.y);
    label.width = static_cast<float>(last.x - first.x);
    label.height = static_cast<float>(last.y - first.y);
}

void RescaleAnchor(Label& label, const Placement& placement) {
    const Position unzoomed = placement.Unzoom(label.anchorX, label.anchorY);
    const Point anchor = placement.ToStored(Point{Truncate(unzoomed.x), Truncate(unzoomed.y)});
    label.anchorX = anchor.x;
    label.anchorY = anchor.y;
}

}  // namespace

void RescaleLabel(Label& label, const ImageView& view) {
    const Placement placement(view, label.imageTied);
    // The anchor has its own tie to the image, so it can need another placement than the box.
    RescaleAnchor(label, Placement(view, label.anchorImageTied));
    RescaleBox(label, placement);
    label.lineWidth /= placement.LargerZoom();
    for (Point& point : label.points) {
        const Position unzoomed = placement.Unzoom(point.x, point.y);
        // Half a pixel is added before the cut to whole numbers, which the anchor goes without.
        const Point stored = placement.ToStored(Point{Truncate(unzoomed.x + 0.5), Truncate(unzoomed.y + 0.5)});
        point = {Truncate(stored.x), Truncate(stored.y)};
    }
}

}  // namespace halvane
