#pragma once

#include "image/image_geometry.h"

namespace halvane {

/// Raises Error::MemoryLimitExceeded for a picture that is both large and out of all proportion to its image. A few
/// bytes of pixel spacing, displayed area or magnification could otherwise claim gigabytes.
void RequireProportionate(Size picture, const ImageView& view, float zoom);

}  // namespace halvane
