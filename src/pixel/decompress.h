#pragma once

#include "pixel/pixel_data.h"

namespace halvane {

/// Decodes a frame with the plug-in for the stored syntax, or else with the built-in decoder. Either may change the
/// owner's attributes. Raises Error::UnsupportedTransferSyntax when there is neither.
CPixelBufferPtr DecompressFrame(CPixelData& pixels, CMessage& owner, int frame);

}  // namespace halvane
