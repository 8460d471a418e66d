#pragma once

#include <cstdint>

#include "com/property_exchange.h"
#include "image/image_view.h"

namespace halvane {

/// What a container stores of a viewer, besides the stock properties.
struct ViewerProperties {
    static constexpr std::uint32_t Version = 0x40002;

    bool autoDisplay = true;
    // At least 1.
    short multiRows = 1;
    short multiColumns = 1;
    /// Pixels taken off every side of a cell.
    short cellSpacing = 0;

    long defaultStatus = 0;
    bool defaultAdd = true;
    bool asyncReceive = false;

    bool useScrollBars = true;
    bool useMouseWheel = false;

    // The size of a screen pixel in millimetres.
    float pixelSizeX = Viewport{}.pixelSizeX;
    float pixelSizeY = Viewport{}.pixelSizeY;

    void Exchange(PropertyExchange& exchange);
};

}  // namespace halvane
