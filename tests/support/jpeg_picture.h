#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/frame_layout.h"

// Picture files made and read by the JPEG library itself, as a program other than the module would.

namespace halvane::test {

struct JpegPictureOptions {
    /// The luma's sampling factors, across and down; the chroma has one of each. {2, 1} is 4:2:2, {1, 1} no
    /// subsampling.
    int across = 2;
    int down = 2;
    /// Colours coded as RGB, which an Adobe marker tells, in place of YCbCr.
    bool rgb = false;
    int quality = 90;
};

/// A JFIF file of interleaved 8-bit pixels, grey or RGB.
std::vector<std::uint8_t> JpegPicture(const FrameLayout& layout, std::span<const std::uint8_t> pixels,
                                      const JpegPictureOptions& options = {});

/// The pixels of a picture file, grey or RGB, as the library decodes them.
std::vector<std::uint8_t> JpegPixels(std::span<const std::uint8_t> picture);

}  // namespace halvane::test
