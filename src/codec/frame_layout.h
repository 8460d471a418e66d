#pragma once

#include <cstdint>

namespace halvane {

/// The shape of one native frame: little-endian samples in whole bytes, row after row.
struct FrameLayout {
    int columns = 0;
    int rows = 0;
    int samples = 1;
    int bitsAllocated = 8;
    /// One plane for each sample, in place of interleaved pixels.
    bool planar = false;

    int BytesPerSample() const { return (bitsAllocated + 7) / 8; }
    int BytesPerPixel() const { return samples * BytesPerSample(); }
    /// The distance from one pixel to the next, which in planes is one sample's.
    int PixelStep() const { return planar ? BytesPerSample() : BytesPerPixel(); }
    std::uint64_t PixelCount() const { return std::uint64_t{1} * columns * rows; }
    std::uint64_t SampleCount() const { return PixelCount() * samples; }
    std::uint64_t FrameSize() const { return SampleCount() * BytesPerSample(); }

    bool operator==(const FrameLayout&) const = default;
};

}  // namespace halvane
