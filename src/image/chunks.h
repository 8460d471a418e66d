#pragma once

#include "data/part10.h"

namespace halvane {

/// The written image as an array of byte arrays: all that precedes Pixel Data with its first `size` bytes, and then
/// `size` bytes at a time. Of an image with one compressed frame the first chunk is made a whole data set, which can be
/// shown while the others are on their way.
Variant MakeChunks(CMessage& image, const StoreOptions& options, long size);

}  // namespace halvane
