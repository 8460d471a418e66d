#pragma once

#include "data/message.h"

// Pixels that a host can write to. Each function raises Error::NoPixelData for a message that has none.

namespace halvane {

/// Replaces the pixels with one native block in memory, and returns it. A failure leaves them as they were.
CPixelBufferPtr DecompressAll(CMessage& message);

/// The block that holds the native pixels, which the caller may change. Those in a file or compressed are first
/// replaced as by DecompressAll.
CPixelBufferPtr GetWritablePixels(CMessage& message);

}  // namespace halvane
