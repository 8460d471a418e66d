#pragma once

#include "image/render/canvas.h"
#include "image/render/index_maps.h"

namespace halvane {

/// One frame of the maps' size, made of the pixels that they pick from the image's frames.
struct Slice {
    CPixelBufferPtr pixels;
    FrameLayout layout;
};

/// Goes frame by frame, so the volume may be compressed or scattered over a file.
Slice GatherSlice(CMessage& image, const IndexMaps& maps);

/// Paints black where the maps lead out of the volume.
void BlankOutsideVolume(const IndexMaps& maps, const Canvas& target, const DevicePalette* palette);

}  // namespace halvane
