/*
 * Passes each stored property through a PropertyExchange, with the values of a fresh
 * ViewerProperties as defaults, and then limits the grid.
 */
#include "viewer/viewer_properties.h"

#include <algorithm>

namespace halvane {
namespace {

constexpr std::uint32_t VersionWithPixelSizes = 0x30000;
constexpr std::uint32_t VersionWithCellSpacing = 0x40001;

}  // namespace

// Saved forms depend on this order.
void ViewerProperties::Exchange(PropertyExchange& exchange) {
    const ViewerProperties defaults;
    exchange.Exchange("AutoDisplay", autoDisplay, defaults.autoDisplay);
    exchange.Exchange("MultiColumns", multiColumns, defaults.multiColumns);
    exchange.Exchange("MultiRows", multiRows, defaults.multiRows);
    exchange.Exchange("DefaultStatus", defaultStatus, defaults.defaultStatus);
    exchange.Exchange("DefaultAdd", defaultAdd, defaults.defaultAdd);
    exchange.Exchange("AsyncReceive", asyncReceive, defaults.asyncReceive);
    exchange.Exchange("UseScrollBars", useScrollBars, defaults.useScrollBars);
    // The version given is the first that stored the value. Older forms don't hold it, and reading
    // it regardless would put the values after it out of step.
    exchange.ExchangeSince(VersionWithPixelSizes, "PixelSizeY", pixelSizeY, defaults.pixelSizeY);
    exchange.ExchangeSince(VersionWithPixelSizes, "PixelSizeX", pixelSizeX, defaults.pixelSizeX);
    exchange.ExchangeSince(VersionWithCellSpacing, "CellSpacing", cellSpacing, defaults.cellSpacing);
    exchange.Exchange("UseMouseWheel", useMouseWheel, defaults.useMouseWheel);

    // A form may hold 0 or a negative number. It becomes 1, the same limit that setting the
    // property applies, so there is always a cell.
    multiColumns = std::max<short>(multiColumns, 1);
    multiRows = std::max<short>(multiRows, 1);
}

}  // namespace halvane
