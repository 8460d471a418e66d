#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/render/index_maps.h"
#include "image/render/render.h"

// The stages to which Render hands part of its work. For each, the request's target is exactly the area to be
// rendered, which is not empty, and its frame is set.

namespace halvane {

/// Resamples the area through a filter and returns true; false when the display state asks for plain replication.
bool RenderFiltered(const ImageView& view, RenderCache& cache, const RenderRequest& request);

/// Whether a mask is subtracted from this frame.
bool HasMask(const ImageView& view, int frame);

/// The area's contrast frames less its mask frames, row after row, as the inputs of a raw lookup. None without a mask.
std::optional<std::vector<std::uint16_t>> SubtractMask(const ImageView& view, RenderCache& cache,
                                                       const RenderRequest& request);

/// Paints the bitmap shutter and the overlay planes over the converted pixels.
void DrawOverlays(const ImageView& view, const RenderRequest& request, const IndexMaps& maps);

}  // namespace halvane
