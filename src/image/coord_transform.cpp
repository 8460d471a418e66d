/*
 * Converts points between stored pixels and the screen: Place scales, orients and then shifts, and
 * ToImage undoes these steps in reverse order.
 */
#include "image/coord_transform.h"

#include <utility>

namespace halvane {

CoordTransform::CoordTransform(const CellGeometry& geometry, Orientation orientation)
    : image_(geometry.image), orientation_(orientation), scale_{geometry.zoom.x, geometry.zoom.y} {
    // The zoom is given along the screen's axes, and a transposed image has its x along the
    // screen's y.
    if (orientation.transposed) {
        std::swap(scale_.x, scale_.y);
    }
}

Point CoordTransform::ToImage(Point point) const {
    const Point scaled = orientation_.ToStored(point - image_.TopLeft(), image_.Extent());
    return {Truncate(scaled.x / scale_.x), Truncate(scaled.y / scale_.y)};
}

Point CoordTransform::Place(double x, double y) const {
    const Point scaled{Truncate(x * scale_.x), Truncate(y * scale_.y)};
    return image_.TopLeft() + orientation_.ToDisplayed(scaled, image_.Extent());
}

}  // namespace halvane
