#pragma once

#include <optional>

#include "image/image_geometry.h"
#include "image/render/canvas.h"
#include "image/render/lookup.h"
#include "image/render/render_cache.h"

namespace halvane {

struct RenderRequest {
    Canvas target;
    /// Where the image's top-left corner lies in the target's coordinates.
    Point origin = {};
    AxisZoom zoom = {};
    /// None for the current frame.
    std::optional<int> frame = std::nullopt;

    LookupStages stages = LookupStages::All;
    /// The significant bits of grey output.
    int outputBits = 8;
    const CSimplePalettePtr* calibration = nullptr;
    const DevicePalette* palette = nullptr;

    /// Whether the pixel aspect counts in the image's extent.
    bool applyAspect = true;
    bool applyMask = true;
    bool drawOverlays = true;
    bool allowFilter = true;
    /// Also fill the target outside the image, with the nearest edge pixel.
    bool wholeTarget = false;
    /// Keep the result for a repaint.
    bool useCache = false;
};

/// Turns the stored pixels of one frame into display pixels. It touches nothing outside the target's bounds.
void Render(const ImageView& view, RenderCache& cache, const RenderRequest& request);

/// CMessage::GetFrame, raising Error::NoPixelData for an image without pixels.
CPixelBufferPtr GetFrameBuffer(CMessage& image, int frame);

}  // namespace halvane
