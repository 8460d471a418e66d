#pragma once

#include <cstdint>
#include <vector>

#include "image/image_geometry.h"

namespace halvane {

/// For each row and column of a rendered area, its share of the index of the stored pixel that is shown there. Zoom,
/// flips, rotation and reslicing are all in these, so the loops over pixels know nothing of them.
struct IndexMaps {
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> columns;

    /// When reslicing, the like shares of a pixel's place along the axis that isn't shown; otherwise empty.
    std::vector<int> rowDepths = {};
    std::vector<int> columnDepths = {};
    /// The length of that axis.
    int depth = 0;

    /// Counted in pixels from the first of the frame or, when reslicing, of the volume. Any number at all, a negative
    /// one included, for a pixel that isn't IsInVolume.
    std::int64_t PixelAt(std::size_t row, std::size_t column) const { return rows[row] + columns[column]; }

    bool IsResliced() const { return !rowDepths.empty(); }

    /// False where a plane lies, or is tilted, beyond the volume.
    bool IsInVolume(std::size_t row, std::size_t column) const {
        if (!IsResliced()) {
            return true;
        }
        const int place = rowDepths[row] + columnDepths[column];
        return place >= 0 && place < depth;
    }
};

/// `area` is in screen pixels from the image's top-left corner; what lies outside the image shows the nearest edge.
/// The plane must not be empty.
IndexMaps MapArea(const ImageView& view, const Rect& area, AxisZoom zoom);

/// For pixels that already lie as they are to be shown.
IndexMaps MapOneToOne(Size size);

}  // namespace halvane
