#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/geometry.h"

namespace halvane {

enum class OutputFormat {
    Rgb = 1,
    /// The byte order of a device-independent bitmap.
    Bgr = 2,
    /// YCbCr samples as they are stored.
    Ybr = 3,
    /// An index into the device's palette.
    PaletteIndex = 4,
    Grey8 = 5,
    Grey16 = 6,
    /// The stored bytes, through no lookup table.
    Stored = 7,
};

/// Somebody's memory to render into.
struct Canvas {
    OutputFormat format;
    /// The coordinates that the memory covers.
    Rect bounds;
    /// The pixel at the top-left corner of `bounds`.
    std::uint8_t* pixels;
    /// From one row to the next; negative for a bottom-up bitmap.
    std::ptrdiff_t pitch;
    /// From one pixel to the next, which may be more than the format needs.
    int bytesPerPixel;

    std::uint8_t* At(Point point) const {
        return pixels + (point.y - bounds.top) * pitch + std::ptrdiff_t{point.x - bounds.left} * bytesPerPixel;
    }

    /// `area` has to lie within the bounds.
    Canvas Part(const Rect& area) const { return {format, area, At(area.TopLeft()), pitch, bytesPerPixel}; }
};

/// Copies the pixels within `to`'s bounds, which `from` has to cover with pixels of the same size.
void CopyPixels(const Canvas& from, const Canvas& to);

/// The palette of a display with 256 colours, for OutputFormat::PaletteIndex.
class DevicePalette {
public:
    virtual std::uint8_t NearestPaletteIndex(COLORREF colour) const = 0;
    virtual std::uint8_t IndexOfGrey(std::uint8_t grey) const = 0;

protected:
    ~DevicePalette() = default;
};

}  // namespace halvane
