#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"

namespace halvane {

/// An area divided into rows and columns, at least one of each. Cells count from 0, row by row.
struct CellGrid {
    Size area;
    int rows = 1;
    int columns = 1;

    /// Neighbours share their edges, and the last row and column end where the area does.
    Rect CellRect(int cell) const {
        const int row = cell / columns;
        const int column = cell % columns;
        return {Share(area.width, column, columns), Share(area.height, row, rows),
                Share(area.width, column + 1, columns), Share(area.height, row + 1, rows)};
    }

    /// None outside the area.
    std::optional<int> CellAt(Point point) const {
        if (!Rect::Of(area).Contains(point)) {
            return std::nullopt;
        }
        return Share(rows, point.y, area.height) * columns + Share(columns, point.x, area.width);
    }

private:
    static int Share(int total, int part, int whole) { return static_cast<int>(std::int64_t{total} * part / whole); }
};

}  // namespace halvane
