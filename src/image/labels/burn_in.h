#pragma once

#include "image/dicom_image.h"
#include "image/image_geometry.h"

namespace halvane {

/// Draws the image's annotations over its rendered pixels, in formats that GDI cannot draw into: Rgb, Grey8, or Grey16
/// of that many bits. The target is the geometry's cell.
void BurnInAnnotations(DicomImage& image, const CellGeometry& geometry, const Canvas& target, int bits);

}  // namespace halvane
