#pragma once

#include "image/image_geometry.h"
#include "image/labels/dicom_labels.h"
#include "image/render/surface.h"

namespace halvane {

/// Draws the label's shadows and then the label. The image is null for a label of the viewer.
void DrawLabel(DicomLabel& label, CSurface& surface, const CellGeometry& geometry, const DicomImage* image);

/// A label that fails to draw is left out.
void DrawLabels(const DicomLabels& labels, CSurface& surface, const CellGeometry& geometry, const DicomImage* image);

/// The label's own text or, for a special label, the marker of the edge that it names.
std::wstring GetShownText(const Label& label, const DicomImage* image);

/// The alignment that keeps text in its corner of the box, however the image is flipped and turned.
LabelAlignment AdjustAlignment(const Label& label, LabelAlignment alignment, const DicomImage* image);

}  // namespace halvane
