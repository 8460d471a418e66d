#pragma once

#include "platform/win32.h"

namespace halvane {

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF White = RGB(255, 255, 255);

/// The weighting by which the module turns colour into grey, at any depth up to 16 bits.
constexpr unsigned GreyOf(unsigned red, unsigned green, unsigned blue) {
    return (35 * red + 50 * green + 15 * blue) / 100;
}

constexpr unsigned GreyOf(COLORREF colour) {
    return GreyOf(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
}

constexpr bool IsGrey(COLORREF colour) {
    return (colour & White) % RGB(1, 1, 1) == 0;
}

}  // namespace halvane
