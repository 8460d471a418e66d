#pragma once

#include "image/labels/dicom_label.h"
#include "image/labels/label_space.h"

namespace halvane {

/// One drawing of a label: the label itself or one of its shadows.
struct LabelPass {
    DicomLabel& object;
    const Label& label;
    /// With the label's pen, brush and modes selected.
    HDC dc;
    const CellGeometry& geometry;
    /// Null for none.
    const DicomImage* image;
    const LabelSpace& space;
    const LabelSpace& anchorSpace;

    /// Of a shadow from the label.
    Point offset;
    COLORREF colour;
    int penWidth;
    /// On the screen, before the rotation. It keeps the label's direction where that has a meaning.
    Rect rect;
    Rotation rotation;

    bool IsShadow() const { return offset != Point{}; }
};

/// For every type but the two of text.
void DrawLabelShape(const LabelPass& pass);

/// With its box and anchor line. Gives the rectangle of the box.
Rect DrawLabelText(const LabelPass& pass);

/// The box and the handles that the label's select mode asks for.
void DrawLabelSelection(const LabelPass& pass);

}  // namespace halvane
