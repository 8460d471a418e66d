#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec_error.h"
#include "codec/frame_layout.h"

// Lossy JPEG through the 8-bit and 12-bit builds of libjpeg. See rle.h for what all codecs have in common.

namespace halvane {

/// What the samples of a three-sample native frame are.
enum class JpegColour { Unspecified, Rgb, YCbCr };

/// The frame's Bits Allocated chooses the build, unless `baseline` says that the stream has 8 bits.
struct JpegDecodeOptions {
    bool baseline = false;
    JpegColour colour = JpegColour::Unspecified;
    /// 12-bit samples are limited to this many bits; 0 for no limit.
    int bitsStored = 0;
};

/// What damaged data leave out is mid-grey. An 8-bit stream is widened for a frame of 16-bit samples.
void JpegDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
                const JpegDecodeOptions& options = {});

/// The layout that an 8-bit stream decodes to, interleaved.
FrameLayout ReadJpegLayout(std::span<const std::uint8_t> source);
/// How a picture file's colours are coded.
struct JpegColourCoding {
    /// Unspecified unless it has three components.
    JpegColour colour = JpegColour::Unspecified;
    /// Some component has another number of samples than the first, across or down, as chroma has in 4:2:2 and 4:2:0.
    bool subsampled = false;

    bool operator==(const JpegColourCoding&) const = default;
};
JpegColourCoding ReadJpegColour(std::span<const std::uint8_t> source);

/// The frame's Bits Allocated chooses the build. Colour is coded as YCbCr 4:2:2.
struct JpegEncodeOptions {
    int quality = 95;
    JpegColour colour = JpegColour::Rgb;
    bool forceBaseline = true;
    /// For a picture file: a JFIF header, the library's own chroma sampling, and no padding to an even length.
    bool jfif = false;
};

void JpegEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout, const JpegEncodeOptions& options,
                std::vector<std::uint8_t>& output);

}  // namespace halvane
