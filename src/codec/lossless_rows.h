#pragma once

#include <cstdint>
#include <span>

#include "codec/frame_layout.h"

// Moves one component's row between a native frame, of bytes or words and in either planar configuration, and words.

namespace halvane {

/// Whether the samples are bytes or words, and `frameSize` bytes hold them all.
inline bool CanHoldLosslessSamples(const FrameLayout& layout, std::size_t frameSize) {
    return (layout.BytesPerSample() == 1 || layout.BytesPerSample() == 2) && frameSize >= layout.FrameSize();
}

void LoadRow(std::span<const std::uint8_t> frame, const FrameLayout& layout, int component, int y, std::uint16_t* row);

/// Each sample is shifted left by `shift` bits.
void StoreRow(std::span<std::uint8_t> frame, const FrameLayout& layout, int component, int y, const std::uint16_t* row,
              int shift);

}  // namespace halvane
