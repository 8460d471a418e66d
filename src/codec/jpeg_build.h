#pragma once

#include "codec/jpeg.h"

namespace halvane {

/// The build of libjpeg for samples of 8 or of 12 bits. Their headers exclude each other, so jpeg_build8.cpp and
/// jpeg_build12.cpp each instantiate one from the definitions in jpeg_glue.h.
template <int Bits>
struct JpegBuild {
    static void Decode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
                       const JpegDecodeOptions& options);
    static FrameLayout ReadLayout(std::span<const std::uint8_t> source);
    static JpegColourCoding ReadColour(std::span<const std::uint8_t> source);
    static void Encode(std::span<const std::uint8_t> frame, const FrameLayout& layout, const JpegEncodeOptions& options,
                       std::vector<std::uint8_t>& output);
};

}  // namespace halvane
