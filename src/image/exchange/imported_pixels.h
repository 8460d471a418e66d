#pragma once

#include <string_view>

#include "data/message.h"

namespace halvane {

/// Makes one frame of interleaved, unsigned 8-bit samples the image's pixels. Any former palette goes, and so does a
/// window when the pixels are colour.
void SetImportedPixels(CMessage& image, const FrameLayout& layout, std::string_view photometric,
                       SmartPtr<CPixelData> pixels);

/// Grey pixels are shown as they are; colour has no window.
void SetFullRangeWindow(CMessage& image);

}  // namespace halvane
