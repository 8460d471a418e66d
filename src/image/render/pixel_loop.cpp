#include "image/render/pixel_loop.h"

#include <cstdlib>

namespace halvane {

bool PixelLoop::HasPackedRuns(std::size_t sourceBytes, int targetBytes) const {
    const auto jumps = [](std::int64_t index, std::int64_t next) { return next != index + 1; };
    return source_.PixelStep() == sourceBytes && target_.bytesPerPixel == targetBytes &&
           std::ranges::adjacent_find(maps_.columns, jumps) == maps_.columns.end();
}

std::vector<std::size_t> PixelLoop::ColumnOffsets() const {
    std::vector<std::size_t> offsets(maps_.columns.size());
    std::ranges::transform(maps_.columns, offsets.begin(), [this](std::int64_t index) {
        return static_cast<std::size_t>(index) * source_.PixelStep();
    });
    return offsets;
}

/// A transposed view reads down the source's columns. In narrow strips, what one row brings into the processor's cache
/// is still there for the next.
std::size_t PixelLoop::StripWidth() const {
    constexpr std::size_t Narrow = 16;
    const bool transposed = std::abs(maps_.columns.back() - maps_.columns.front()) >= source_.layout.columns;
    return transposed ? Narrow : maps_.columns.size();
}

}  // namespace halvane
