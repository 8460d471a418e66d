#pragma once

#include "image/dicom_images.h"
#include "image/render/surface.h"

namespace halvane {

/// Draws the background and the visible images on a viewer's surface, in which the viewer's corner lies at `origin`.
/// The caller holds the lock of the images.
void PaintImages(const DicomImages& images, CSurface& surface, Point origin);

}  // namespace halvane
