#pragma once

#include <string>
#include <string_view>

#include "image/orientation.h"

namespace halvane {

/// The patient's directions beyond one edge ("Left", "Right", "Top" or "Bottom", in any case) of the image when it is
/// shown in that orientation, the main one first, in the words of DicomGlobal.DirectionStrings. Empty when unknown.
std::wstring GetOrientationMarker(const CMessage& image, std::string_view edge, Orientation orientation = {});

}  // namespace halvane
