#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec_error.h"
#include "codec/frame_layout.h"

// The lossless process of ITU-T T.81 with Huffman coding (SOF3). See rle.h for what all codecs have in common.

namespace halvane {

struct LosslessDecodeOptions {
    /// For streams of some early encoders, which predict on signed samples and give category 16 sixteen further bits.
    bool oldEncoder = false;
    /// How many bits to drop at a code that is not in the table.
    unsigned badCodeSkipBits = 1;
    WarningSink warn = nullptr;
};

void LosslessJpegDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
                        const LosslessDecodeOptions& options = {});

/// The precision that one or more frames need: Bits Stored, or the whole sample where that would lose a sign extension
/// or an overlay in the bits above.
int LosslessPrecision(std::span<const std::uint8_t> frames, const FrameLayout& layout, int bitsStored);

struct LosslessEncodeOptions {
    /// Some readers garble an image whose frames differ in precision. For several frames, give the
    /// LosslessPrecision of them all, or Bits Allocated.
    int bitsStored = 8;
    /// Predictor 1, in place of the cheapest of the seven.
    bool firstOrderOnly = true;
};

void LosslessJpegEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout,
                        const LosslessEncodeOptions& options, std::vector<std::uint8_t>& output);

}  // namespace halvane
