#pragma once

#include <string_view>

#include "data/message.h"

namespace halvane {

/// Makes one frame of interleaved, unsigned 8-bit samples the image's pixels. Any former palette goes.
void SetImportedPixels(CMessage& image, const FrameLayout& layout, std::string_view photometric,
                       SmartPtr<CPixelData> pixels);

}  // namespace halvane
