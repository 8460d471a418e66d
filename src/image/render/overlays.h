#pragma once

#include "image/image_view.h"

namespace halvane {

/// Whether DrawOverlays would use a colour that is not a grey.
bool HasColouredOverlay(const ImageView& view);

}  // namespace halvane
