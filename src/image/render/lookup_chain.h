#pragma once

#include <vector>

#include "image/render/lookup.h"
#include "pixel/stored_bits.h"

namespace halvane {

/// The way from an image's stored bits to display values (PS3.3 C.11), as steps that have yet to be tabulated.
struct LookupChain {
    /// Each step takes the outputs of the one before.
    using Channel = std::vector<CSimplePalettePtr>;

    StoredBits input;
    /// One for grey, or red, green and blue.
    std::vector<Channel> channels;
};

LookupChain MakeLookupChain(const ImageView& view, const LookupRequest& request);

/// The item of the presentation state that holds the frame's window or VOI LUT; null when there is none.
SmartPtr<CMessage> FindSoftcopyVOI(const ImageView& view, int frame);

}  // namespace halvane
