#pragma once

#include "image/dicom_image.h"
#include "image/render/surface.h"

namespace halvane {

/// Whether the image, with all that is drawn over it, needs colour to be shown.
bool NeedsColourOutput(DicomImage& image);

/// Draws the image into its cell. `view` is the view of it from which the geometry was worked out.
/// In a viewer's paint a failure becomes the image's error text, which is shown in its place; elsewhere it is raised.
void DrawImage(DicomImage& image, const ImageView& view, CSurface& surface, const CellGeometry& geometry);

/// What DrawImage puts over the pixels, and nothing else, whether or not the image shows its labels.
void DrawAnnotations(DicomImage& image, CSurface& surface, const CellGeometry& geometry);

}  // namespace halvane
