#pragma once

#include "image/coord_transform.h"
#include "image/labels/display_turn.h"

namespace halvane {

/// One of the three coordinate systems of labels, as it lies in the drawing of a cell.
class LabelSpace {
public:
    /// `view` is null when the cell has no image.
    LabelSpace(bool imageTied, bool scaleWithCell, const CellGeometry& geometry, const ImageView* view);

    /// Positions far beyond any screen are drawn in, since GDI's time and memory grow with them.
    Point ToScreen(double x, double y) const;
    Point ToScreen(Point point) const { return ToScreen(point.x, point.y); }
    /// The nearest whole position.
    Point ToLabel(Point onScreen) const;

    /// Of the image or of the cell, in the label's units.
    Size Extent() const { return extent_; }
    /// Along the screen's axes.
    AxisZoom Zoom() const { return geometry_.zoom; }
    /// By which line widths and font sizes grow.
    float Scale() const { return std::min(Zoom().x, Zoom().y); }
    /// None unless the space is an image's.
    const DisplayTurn& Turn() const { return turn_; }

private:
    CellGeometry geometry_;
    Orientation orientation_;
    DisplayTurn turn_;
    Size extent_;
};

/// A clockwise rotation about a point of the drawing.
class Rotation {
public:
    Rotation() = default;
    /// With a zoom, it is the rotation of something that is magnified by that afterwards.
    Rotation(double degrees, Point centre, AxisZoom zoom = {});

    bool IsIdentity() const { return matrix_.eM11 == 1 && matrix_.eM12 == 0; }
    Point Apply(Point point) const;
    /// For all that is drawn until the device context is restored.
    void Select(HDC dc) const;

private:
    XFORM matrix_{1, 0, 0, 1, 0, 0};
};

inline Point CentreOf(const Rect& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

inline Point BottomRightOf(const Rect& rect) {
    return {rect.right, rect.bottom};
}

/// Not normalised.
inline Rect Spanning(Point from, Point to) {
    return {from.x, from.y, to.x, to.y};
}

}  // namespace halvane
