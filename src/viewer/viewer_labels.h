#pragma once

#include <vector>

#include "image/labels/dicom_labels.h"
#include "image/render/surface.h"

namespace halvane {

/// Draws a viewer's own labels, for which `bounds` is the cell.
void PaintViewerLabels(const DicomLabels& labels, CSurface& surface, const Rect& bounds);

/// Labels, DrawLabel and LabelHits.
std::vector<Member> ViewerLabelMembers();

}  // namespace halvane
