#pragma once

#include <string>

#include "pixel/encapsulation.h"
#include "pixel/pixel_data.h"

namespace halvane {

/// Compressed pixel data, whose fragments are shared out among that many frames.
SmartPtr<CPixelData> MakeFragmentPixelData(EncapsulatedValue value, std::string syntax, int frames);

}  // namespace halvane
