#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec_error.h"
#include "codec/frame_layout.h"

// RLE Lossless (PS3.5 Annex G). In every codec a `frame` is `layout.FrameSize()` bytes, aligned for its samples. A
// decoder sets all of them, with zero for what damaged data leave out, or throws CodecError. An encoder replaces the
// contents of `output`, whose memory the caller can use for frame after frame, with an even number of bytes.

namespace halvane {

void RleDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
               const WarningSink& warn = nullptr);

void RleEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout, std::vector<std::uint8_t>& output);

}  // namespace halvane
