#pragma once

#include "data/message.h"
#include "platform/variant.h"

// Pixel data as a host's arrays. `owner` is the message that gives them their geometry.

namespace halvane {

/// Decoded samples by column, row and frame, each from 1. The samples of a colour pixel lengthen the rows or, when the
/// image is planar, add to their number.
Variant PixelsToSampleArray(CPixelData& pixels, CMessage& owner);

/// The bytes of all the decoded frames in one dimension.
Variant PixelsToByteArray(CPixelData& pixels, CMessage& owner, long lowerBound);

/// From an array of bytes, shorts or longs in up to three dimensions. Raises Error::InvalidPixelArray.
CPixelBufferPtr PixelsFromArray(const Variant& value);

}  // namespace halvane
