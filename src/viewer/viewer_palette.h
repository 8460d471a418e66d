#pragma once

#include <optional>
#include <vector>

#include "image/render/canvas.h"
#include "platform/gdi.h"

// On a display of 256 colours a viewer shows its images through a palette of greys.

namespace halvane {

/// None without palette support. The most useful come first, since the system may not have room for them all.
std::optional<std::vector<PALETTEENTRY>> ViewerPaletteEntries();

/// Keeps the viewer's palette realised in a device context that needs one.
class RealisedPalette final : private DevicePalette {
public:
    explicit RealisedPalette(HDC dc);
    ~RealisedPalette();
    RealisedPalette(const RealisedPalette&) = delete;
    RealisedPalette& operator=(const RealisedPalette&) = delete;

    /// The colours that the display has now; null when no palette is in use.
    const DevicePalette* SystemPalette() const { return system_ ? this : nullptr; }

private:
    std::uint8_t NearestPaletteIndex(COLORREF colour) const override;
    std::uint8_t IndexOfGrey(std::uint8_t grey) const override { return NearestPaletteIndex(RGB(grey, grey, grey)); }

    HDC dc_;
    GdiPalette own_;
    GdiPalette system_;
    HPALETTE previous_ = nullptr;
};

}  // namespace halvane
