#pragma once

#include <cstdint>
#include <span>

#include "data/message.h"

namespace halvane {

/// Makes the image a secondary capture whose pixel data are the JPEG stream itself, so nothing more is lost. A stream
/// that is refused changes nothing.
void JpegToDicomImage(CMessage& image, std::span<const std::uint8_t> stream);

}  // namespace halvane
