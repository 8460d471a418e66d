#pragma once

#include <cstdint>
#include <vector>

#include "data/message.h"

namespace halvane {

struct ValueRange {
    long minimum = 0;
    long maximum = 0;

    bool operator==(const ValueRange&) const = default;
};

/// Of the first frame, without its padding pixels; stored values of 0 when that leaves none. 0 to 255 for an image that
/// isn't monochrome.
ValueRange GetMinMaxPixel(CMessage& image, bool throughModalityLUT);

/// Of the first frame's stored values, padding included. The last bin is the one that holds `maximum`; the first also
/// holds the values less than one bin below `minimum` when the samples are signed or bytes.
std::vector<std::uint32_t> ComputeHistogram(CMessage& image, long minimum, long maximum, long binWidth);

struct Window {
    long level = 0;
    long width = 0;

    bool operator==(const Window&) const = default;
};

/// The data set's own window, or one that suits its pixels.
Window GetDefaultWindow(CMessage& image, bool throughModalityLUT = true);

}  // namespace halvane
