#include "image/labels/convex_hull.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace halvane {
namespace {

/// Positive when going from `a` through `b` to `c` turns clockwise on the screen.
std::int64_t Turn(Point a, Point b, Point c) {
    return std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{b.y - a.y} * (c.x - a.x);
}

}  // namespace

// Graham's scan, in whole numbers: as floats, the angles of different directions can be equal.
std::vector<Point> ConvexHull(std::vector<Point> points) {
    const Point pivot = std::ranges::min(points, {}, [](Point point) { return std::pair(point.y, -point.x); });
    const auto distance = [pivot](Point point) { return std::abs(point.x - pivot.x) + (point.y - pivot.y); };
    std::ranges::sort(points, [&](Point a, Point b) {
        const std::int64_t turn = Turn(pivot, a, b);
        return turn != 0 ? turn > 0 : distance(a) < distance(b);
    });

    std::vector<Point> hull;
    for (const Point point : points) {
        while (hull.size() > 1 && Turn(hull[hull.size() - 2], hull.back(), point) <= 0) {
            hull.pop_back();
        }
        hull.push_back(point);
    }
    std::ranges::reverse(hull);
    hull.push_back(hull.front());
    return hull;
}

}  // namespace halvane
