#pragma once

#include <span>

#include "data/message.h"

namespace halvane {

/// A new instance, with the first image's attributes and the first frame of each image. Raises
/// Error::NoImagesForMultiFrame, Error::NoPixelData, or Error::BadPixelData for images whose pixels differ in kind.
SmartPtr<CMessage> JoinAsFrames(std::span<const SmartPtr<CMessage>> images);

}  // namespace halvane
