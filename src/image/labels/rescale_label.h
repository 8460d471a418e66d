#pragma once

#include "image/image_view.h"
#include "image/labels/label.h"

namespace halvane {

/// Takes positions that were given in the viewer's coordinates into the image's pixels where they are tied, and
/// otherwise into its cell.
void RescaleLabel(Label& label, const ImageView& view);

}  // namespace halvane
