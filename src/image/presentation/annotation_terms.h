#pragma once

#include <array>
#include <string_view>

/// The enumerated values of the Graphic Annotation module (PS3.3 C.10.5).
namespace halvane::term {

constexpr std::string_view Pixel = "PIXEL";
constexpr std::string_view Display = "DISPLAY";

constexpr std::string_view Point = "POINT";
constexpr std::string_view PolyLine = "POLYLINE";
constexpr std::string_view Interpolated = "INTERPOLATED";
constexpr std::string_view Circle = "CIRCLE";
constexpr std::string_view Ellipse = "ELLIPSE";

/// By horizontal alignment.
constexpr std::array<std::string_view, 3> Justifications{"LEFT", "CENTER", "RIGHT"};

}  // namespace halvane::term
