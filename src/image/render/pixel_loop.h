#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "image/render/canvas.h"
#include "image/render/index_maps.h"
#include "image/render/source_pixels.h"

namespace halvane {

/// Pairs each pixel of a target with the source pixel that the maps give it.
class PixelLoop {
public:
    PixelLoop(const SourcePixels& source, const IndexMaps& maps, const Canvas& target)
        : source_(source), maps_(maps), target_(target) {}

    /// Whether each row of the target shows source pixels that follow one another, with nothing between the pixels of
    /// either.
    bool HasPackedRuns(std::size_t sourceBytes, int targetBytes) const;

    /// Calls `convert(from, to, count)` for each row. Only when it HasPackedRuns.
    template <class Convert>
    void ForEachRun(Convert convert) const {
        for (std::size_t row = 0; row < maps_.rows.size(); ++row) {
            convert(source_.At(maps_.PixelAt(row, 0)), TargetAt(row, 0), maps_.columns.size());
        }
    }

    /// Calls `convert(from, to)` for each pixel.
    template <class Convert>
    void ForEachPixel(Convert convert) const {
        // Copies, because the compiler has to assume that a byte written changes any member.
        const std::vector<std::size_t> offsets = ColumnOffsets();
        const int step = target_.bytesPerPixel;
        const std::size_t stripWidth = StripWidth();

        for (std::size_t left = 0; left < offsets.size(); left += stripWidth) {
            const std::span strip(offsets.data() + left, std::min(stripWidth, offsets.size() - left));
            for (std::size_t row = 0; row < maps_.rows.size(); ++row) {
                const std::uint8_t* const from = source_.At(maps_.rows[row]);
                std::uint8_t* to = TargetAt(row, left);
                for (const std::size_t offset : strip) {
                    convert(from + offset, to);
                    to += step;
                }
            }
        }
    }

private:
    std::uint8_t* TargetAt(std::size_t row, std::size_t column) const {
        return target_.At(target_.bounds.TopLeft() + Point{static_cast<int>(column), static_cast<int>(row)});
    }

    std::vector<std::size_t> ColumnOffsets() const;
    std::size_t StripWidth() const;

    SourcePixels source_;
    const IndexMaps& maps_;
    Canvas target_;
};

}  // namespace halvane
