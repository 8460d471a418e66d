#pragma once

#include <cstdint>
#include <span>

#include "data/message.h"

namespace halvane {

/// Without an option, a picture whose pixels are all grey becomes monochrome.
enum class ImportColour { Automatic, Colour, Mono };

/// Replaces the message's pixel module with a packed DIB or a BMP file. A bitmap that is refused changes nothing.
void ImportDIB(CMessage& image, std::span<const std::uint8_t> bytes, ImportColour colour = ImportColour::Automatic);

}  // namespace halvane
