#pragma once

#include <algorithm>

#include "platform/win32.h"

namespace halvane {

/// Coordinates are kept within this, so that the sum or difference of a few of them cannot overflow.
constexpr int CoordinateLimit = 1 << 28;

/// Toward zero, within the limit; 0 for what is not a number.
constexpr int Truncate(double value) {
    return value == value ? static_cast<int>(std::clamp<double>(value, -CoordinateLimit, CoordinateLimit)) : 0;
}

template <class T>
struct BasicPoint {
    T x = 0;
    T y = 0;

    bool operator==(const BasicPoint&) const = default;
    friend BasicPoint operator+(BasicPoint a, BasicPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend BasicPoint operator-(BasicPoint a, BasicPoint b) { return {a.x - b.x, a.y - b.y}; }
    BasicPoint operator-() const { return {-x, -y}; }
};

using Point = BasicPoint<int>;
using PointF = BasicPoint<float>;

struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size&) const = default;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    Size Transposed() const { return {height, width}; }
};

/// Holds its left and top edges, but not its right and bottom ones.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect At(Point corner, Size size) {
        return {corner.x, corner.y, corner.x + size.width, corner.y + size.height};
    }
    static Rect Of(Size size) { return At({}, size); }
    static Rect Of(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }
    RECT ToRECT() const { return {left, top, right, bottom}; }

    bool operator==(const Rect&) const = default;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Size Extent() const { return {Width(), Height()}; }
    Point TopLeft() const { return {left, top}; }
    bool IsEmpty() const { return Extent().IsEmpty(); }

    bool Contains(Point point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
    bool Contains(const Rect& other) const { return Intersection(other) == other; }

    Rect Moved(Point by) const { return At(TopLeft() + by, Extent()); }
    Rect Inflated(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    Rect Normalised() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }

    /// All zero when the two don't meet.
    Rect Intersection(const Rect& other) const {
        const Rect common{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                          std::min(bottom, other.bottom)};
        return common.IsEmpty() ? Rect{} : common;
    }

    /// An empty rectangle adds nothing.
    Rect Union(const Rect& other) const {
        if (IsEmpty() || other.IsEmpty()) {
            return IsEmpty() ? other : *this;
        }
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

}  // namespace halvane
