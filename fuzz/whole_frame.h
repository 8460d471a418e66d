#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/frame_layout.h"

namespace halvane {

/// Decodes into two frames, filled beforehand with different bytes. Whatever the input, nothing of a frame's old
/// contents may be left.
template <class Decode>
void RequireWholeFrame(const FrameLayout& layout, Decode decode) {
    std::vector<std::uint8_t> first(layout.FrameSize(), 0x55);
    std::vector<std::uint8_t> second(layout.FrameSize(), 0xAA);
    decode(first);
    decode(second);
    if (first != second) {
        std::abort();
    }
}

}  // namespace halvane
