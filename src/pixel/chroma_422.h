#pragma once

#include "data/message.h"

// Native 4:2:2 data have Y0 Y1 Cb Cr for each pair of pixels (PS3.3 C.7.6.3.1.2). Frames in memory never do.

namespace halvane {

bool Is422(const CMessage& owner);
/// An odd number of columns cannot be paired, so such an image keeps its full resolution.
bool IsWrittenAs422(const CMessage& owner);

inline std::uint64_t FrameSize422(const FrameLayout& layout) {
    return layout.PixelCount() * 2 * layout.BytesPerSample();
}

/// From FrameSize422 bytes to a frame of three samples.
CPixelBufferPtr Expand422(const CPixelBuffer& pairs, const FrameLayout& layout);
/// The other way, with the chroma of each pair's first pixel.
CPixelBufferPtr Subsample422(const CPixelBuffer& frame, const FrameLayout& layout);

}  // namespace halvane
