/*
 * Copies a rectangle row by row, because the two canvases may differ in pitch, including its sign,
 * and in bounds.
 */
#include "image/render/canvas.h"

#include <cstring>

namespace halvane {

void CopyPixels(const Canvas& from, const Canvas& to) {
    const Rect& area = to.bounds;
    const std::size_t rowBytes = static_cast<std::size_t>(area.Width()) * to.bytesPerPixel;
    for (Point start = area.TopLeft(); start.y < area.bottom; ++start.y) {
        std::memcpy(to.At(start), from.At(start), rowBytes);
    }
}

}  // namespace halvane
