#pragma once

#include <optional>

#include "image/display_state.h"
#include "platform/geometry.h"

namespace halvane {

/// What a viewer contributes to the geometry of one of its images.
struct Viewport {
    /// The image's cell, less the spacing between cells.
    Rect cell;
    /// The size of a screen pixel in millimetres.
    float pixelSizeX = 0.3F;
    float pixelSizeY = 0.3F;
    /// Set while the viewer's scroll bars govern the image's scroll.
    std::optional<Point> scrollPosition;
};

/// An image as it is shown: all that geometry, lookup tables and rendering go by. It is made for one operation.
struct ImageView {
    CMessage& message;
    const DisplayState& state;
    /// None for an image in no viewer.
    std::optional<Viewport> viewport = std::nullopt;
    /// False to leave the cell and the screen's pixel shape out of account, as for an export.
    bool inViewer = true;

    ImageView OutsideViewer() const { return {message, state, viewport, false}; }

    /// The presentation state when there is one, otherwise the image's own data set.
    CMessage& GetPresentationSource() const { return state.presentation ? *state.presentation : message; }
};

}  // namespace halvane
