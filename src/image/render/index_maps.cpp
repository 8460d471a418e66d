/*
 * Turns the view's plane, zoom, orientation and tilt into one list of index shares for rows and
 * one for columns. MapArea describes the plane's two axes, swaps them if the image is transposed,
 * and has MapAxis walk the screen places of each. A stored pixel's index is the sum of a row's
 * share and a column's, so each axis can be mapped without the other.
 */
#include "image/render/index_maps.h"

#include <algorithm>
#include <utility>

namespace halvane {
namespace {

/// How many stored pixels one step takes along each axis of the shown plane, and through it.
struct Strides {
    std::int64_t across;
    std::int64_t down;
    std::int64_t through;
};

// With 512 columns and 400 rows the strides are 1, 512 and 204800. The XZ plane then steps by 1
// across, 204800 down and 512 through the volume.
Strides StridesOf(const ImageView& view) {
    const std::int64_t x = 1;
    const std::int64_t y = view.message.GetColumns();
    const std::int64_t z = y * view.message.GetRows();
    switch (view.state.plane) {
        case DicomImagePlane::XY:
            return {x, y, z};
        case DicomImagePlane::XZ:
            return {x, z, y};
        case DicomImagePlane::YX:
            return {y, x, z};
        case DicomImagePlane::YZ:
            return {y, z, x};
        case DicomImagePlane::ZX:
            return {z, x, y};
        case DicomImagePlane::ZY:
            return {z, y, x};
        default:
            // A zero stride through the plane means no reslicing. MapAxis then leaves the depths
            // empty, which is what IsResliced goes by.
            return {x, y, 0};
    }
}

struct PlaneAxis {
    int length;
    std::int64_t stride;
    /// The steps through the volume for each step along the axis.
    float hinge;
    int firstDepth;
};

struct ScreenAxis {
    int begin;
    int end;
    float zoom;
    bool flipped;
};

/// A flip mirrors screen pixels rather than stored ones, so that at any zoom it shows the very same pixels.
int StoredPlace(int screenPlace, const ScreenAxis& screen, int length) {
    if (screen.flipped) {
        // At zoom 2 a length of 100 covers 200 screen pixels, so place 0 becomes 199, which shows
        // stored pixel 99.
        screenPlace = Truncate(screen.zoom * static_cast<float>(length)) - 1 - screenPlace;
    }
    // In the zoom's own precision, where 1 / 0.1 is 10 and not a little less.
    return std::clamp(Truncate(static_cast<float>(screenPlace) / screen.zoom), 0, length - 1);
}

struct AxisMap {
    std::vector<std::int64_t> indexes;
    std::vector<int> depths;
};

AxisMap MapAxis(const ScreenAxis& screen, const PlaneAxis& plane, std::int64_t depthStride) {
    AxisMap map;
    map.indexes.reserve(screen.end - screen.begin);
    for (int screenPlace = screen.begin; screenPlace < screen.end; ++screenPlace) {
        const int place = StoredPlace(screenPlace, screen, plane.length);
        map.indexes.push_back(place * plane.stride);
        if (depthStride != 0) {
            // With a first depth of 10 and a hinge of 0.5, place 5 lies at depth 12. Depths aren't
            // clamped as places are, so that IsInVolume can tell what lies beyond the volume.
            map.depths.push_back(plane.firstDepth + Truncate(static_cast<float>(place) * plane.hinge));
            map.indexes.back() += map.depths.back() * depthStride;
        }
    }
    return map;
}

std::vector<std::int64_t> Multiples(int count, std::int64_t step) {
    std::vector<std::int64_t> multiples(count);
    for (int i = 0; i < count; ++i) {
        multiples[i] = i * step;
    }
    return multiples;
}

}  // namespace

IndexMaps MapArea(const ImageView& view, const Rect& area, AxisZoom zoom) {
    const Size size = GetPlaneSize(view);
    const Strides strides = StridesOf(view);
    const Orientation orientation = GetOrientationFlags(view);

    PlaneAxis horizontal{size.width, strides.across, view.state.hingeX, 0};
    // The plane's position goes into one axis only, since the depths of row and column are added
    // and would count it twice.
    PlaneAxis vertical{size.height, strides.down, view.state.hingeY, Truncate(view.state.position)};
    // Length, stride, hinge and first depth move together. Zoom and flips belong to the screen's
    // axes and so stay out of the swap.
    if (orientation.transposed) {
        std::swap(horizontal, vertical);
    }

    AxisMap rows = MapAxis({area.top, area.bottom, zoom.y, orientation.flipY}, vertical, strides.through);
    AxisMap columns = MapAxis({area.left, area.right, zoom.x, orientation.flipX}, horizontal, strides.through);
    return {.rows = std::move(rows.indexes),
            .columns = std::move(columns.indexes),
            .rowDepths = std::move(rows.depths),
            .columnDepths = std::move(columns.depths),
            .depth = GetPlaneDepth(view)};
}

IndexMaps MapOneToOne(Size size) {
    // For 4 columns and 3 rows the row shares are 0, 4 and 8, so row 2, column 1 is pixel 9. The
    // depths stay empty, as nothing is resliced.
    return {.rows = Multiples(size.height, size.width), .columns = Multiples(size.width, 1)};
}

}  // namespace halvane
