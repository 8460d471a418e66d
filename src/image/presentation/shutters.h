#pragma once

#include "image/image_geometry.h"
#include "image/render/surface.h"

namespace halvane {

/// Covers what lies outside the rectangular, circular and polygonal shutters of the presentation source.
void DrawShutters(const ImageView& view, CSurface& surface, const CellGeometry& geometry);

}  // namespace halvane
