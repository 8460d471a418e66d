#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/message.h"
#include "platform/win32.h"

namespace halvane {

/// A layer of annotations, curves and overlays (PS3.3 C.10.7).
struct GraphicLayer {
    std::string name;
    /// For grey output, on a scale of 16 bits.
    std::uint16_t grey;
    COLORREF colour;

    /// Whether an attribute that names a layer is present and names this one.
    bool IsNamedBy(const CMessage& message, Tag attribute) const;
};

/// In the order of drawing. A layer whose order is negative, or 65535 or more, is not drawn.
std::vector<GraphicLayer> GetGraphicLayers(const CMessage& source);

SmartPtr<CMessage> MakeGraphicLayerItem(std::string_view name, int order, COLORREF colour);

}  // namespace halvane
