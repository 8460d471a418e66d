#pragma once

#include <vector>

#include "platform/geometry.h"

namespace halvane {

/// The corners of the smallest convex polygon around one point or more, anticlockwise on the screen. The first is
/// repeated at the end, after the top right one.
std::vector<Point> ConvexHull(std::vector<Point> points);

}  // namespace halvane
