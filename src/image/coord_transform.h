#pragma once

#include "image/image_geometry.h"

namespace halvane {

/// Between stored image pixels and the coordinates in which a cell is drawn.
class CoordTransform {
public:
    /// For what is drawn in a cell without an image, pass no orientation.
    explicit CoordTransform(const CellGeometry& geometry, Orientation orientation = {});

    Point ToScreen(Point point) const { return Place(point.x, point.y); }
    Point ToScreenF(PointF point) const { return Place(point.x, point.y); }
    Point ToImage(Point point) const;

private:
    Point Place(double x, double y) const;

    Rect image_;
    Orientation orientation_;
    /// Along the image's axes, not the screen's.
    BasicPoint<double> scale_;
};

}  // namespace halvane
