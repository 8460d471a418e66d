/*
 * Chooses the greys for a display with a palette and keeps them selected in a device context.
 * RealisedPalette selects and realises the chosen entries and then reads back what the system
 * palette holds, so that colours are looked up among those really on display. Its destructor
 * selects the former palette again, so the device context must outlive the object.
 */
#include "viewer/viewer_palette.h"

#include <algorithm>
#include <array>

#include "frame/module_flags.h"
#include "frame/settings.h"

namespace halvane {
namespace {

constexpr std::uint32_t MostEntries = 256;

/// A LOGPALETTE with room for its entries.
struct LogicalPalette {
    WORD version = 0x300;
    WORD count = 0;
    std::array<PALETTEENTRY, MostEntries> entries{};

    // The cast relies on the members lying as in LOGPALETTE, so their order and types must stay.
    // Windows reads `count` entries from the array, which therefore may not exceed MostEntries.
    GdiPalette Create() const { return GdiPalette(CreatePalette(reinterpret_cast<const LOGPALETTE*>(this))); }
};

PALETTEENTRY Entry(int red, int green, int blue) {
    // The brighter step of the last grey is 252 + 4 = 256, which would wrap to 0 in a byte without
    // this limit.
    const auto limited = [](int value) { return static_cast<BYTE>(std::min(value, 255)); };
    return {limited(red), limited(green), limited(blue), 0};
}

/// Each of the 64 greys of a 6-bit converter, then the same with red and with green a step brighter.
std::vector<PALETTEENTRY> SixBitEntries() {
    // Steps of 4 give 64 greys, and three entries for each make 192, which fits into MostEntries.
    constexpr int Step = 4;
    std::vector<PALETTEENTRY> entries;
    for (int grey = 0; grey <= UINT8_MAX; grey += Step) {
        entries.insert(entries.end(),
                       {Entry(grey, grey, grey), Entry(grey + Step, grey, grey), Entry(grey, grey + Step, grey)});
    }
    return entries;
}

// The lowest bit becomes the highest: 1 gives 128, 2 gives 64 and 3 gives 192.
int ReverseBits(std::uint8_t byte) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = reversed << 1 | (byte >> bit & 1);
    }
    return reversed;
}

}  // namespace

std::optional<std::vector<PALETTEENTRY>> ViewerPaletteEntries() {
    if (!Flags().paletteSupport) {
        return std::nullopt;
    }
    if (GetRegFlag("6BitDAC", false)) {
        return SixBitEntries();
    }
    // White, black, 128, 64, 192 and so on: however many there are, they spread evenly.
    std::vector<PALETTEENTRY> entries(std::min(GetRegWord("PaletteEntries", 128), MostEntries));
    // The counter yields 255 first and then wraps to 0, so the reversed values run 255, 0, 128,
    // 64. With at most 256 entries no grey comes twice.
    for (std::uint8_t previous = UINT8_MAX; PALETTEENTRY & entry : entries) {
        const int grey = ReverseBits(previous++);
        entry = Entry(grey, grey, grey);
    }
    return entries;
}

RealisedPalette::RealisedPalette(HDC dc) : dc_(dc) {
    const bool isNeeded = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 && !GetRegFlag("StaticPalette", false);
    const auto entries = isNeeded ? ViewerPaletteEntries() : std::nullopt;
    if (!entries) {
        return;
    }
    LogicalPalette logical{.count = static_cast<WORD>(entries->size())};
    std::ranges::copy(*entries, logical.entries.begin());
    own_ = logical.Create();
    previous_ = SelectPalette(dc, own_.get(), FALSE);
    RealizePalette(dc);

    // Read only after RealizePalette, which is what puts the new entries into the system palette.
    // The structure is reused as the buffer, and its count becomes the number of entries copied.
    logical.count = static_cast<WORD>(GetSystemPaletteEntries(dc, 0, MostEntries, logical.entries.data()));
    system_ = logical.Create();
}

RealisedPalette::~RealisedPalette() {
    // Null means that no palette was selected. Selecting the former one here takes own_ out of the
    // device context before the members are destroyed, which happens after this body.
    if (previous_) {
        SelectPalette(dc_, previous_, TRUE);
    }
}

std::uint8_t RealisedPalette::NearestPaletteIndex(COLORREF colour) const {
    return static_cast<std::uint8_t>(GetNearestPaletteIndex(system_.get(), colour));
}

}  // namespace halvane
