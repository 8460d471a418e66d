#pragma once

#include "image/image_view.h"

namespace halvane {

/// Whether an item of a presentation state is meant for a frame of an image (PS3.3 C.11.11).
bool AppliesTo(const CMessage& item, const CMessage& image, int frame);

/// The first item of one of the presentation state's sequences that applies to the frame; null when there is none, or
/// no presentation state.
SmartPtr<CMessage> FindPresentationItem(const ImageView& view, Tag sequence, int frame);

/// A new item that applies to every frame of the image.
SmartPtr<CMessage> MakeItemFor(const CMessage& image);

}  // namespace halvane
