#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/image_view.h"

namespace halvane {

enum class ColourModel { Rgb, Bgr, Ybr, Palette, Grey8, Grey16, Grey32, YbrIct, YbrRct };

/// Raises Error::InvalidBitsForPhotometric when none fits.
ColourModel GetColourModel(const CMessage& image);

bool IsMonochromeDataSet(const CMessage& image);

/// Whether the pixels alone, without labels and overlays, need colour to be shown.
bool NeedsColourPixels(const ImageView& view);

enum ColourChannel { RedChannel, GreenChannel, BlueChannel };

/// Red, green and blue, each with a 16-bit entry for every stored value (256 or 65536).
using PaletteTables = std::array<std::vector<std::uint16_t>, 3>;

/// Entries of fewer bits are moved up to the top. Raises Error::System for missing or malformed data.
PaletteTables BuildPaletteLUT(const CMessage& image);

}  // namespace halvane
