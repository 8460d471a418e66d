#pragma once

#include "pixel/pixel_data.h"

namespace halvane {

/// Decodes a frame with the plug-in for the stored syntax, or else with the built-in decoder. Either may change the
/// owner's attributes. Raises Error::UnsupportedTransferSyntax when there is neither.
CPixelBufferPtr DecompressFrame(CPixelData& pixels, CMessage& owner, int frame);

/// Whether DecompressFrame has a plug-in or a built-in decoder for frames stored in the syntax.
bool CanDecompress(std::string_view syntax);

}  // namespace halvane
