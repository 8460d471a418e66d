#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/frame_layout.h"

namespace halvane {

/// From any address, whatever type lies there.
template <class Value>
Value LoadAs(const void* from) {
    Value value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

/// The samples that a render reads: a frame, or what was put together from several.
struct SourcePixels {
    const std::uint8_t* bytes;
    FrameLayout layout;

    /// The bytes from one pixel to the next.
    std::size_t PixelStep() const { return static_cast<std::size_t>(layout.PixelStep()); }
    /// The bytes from one sample of a pixel to its next.
    std::size_t SampleStep() const {
        return static_cast<std::size_t>(layout.planar ? layout.PixelCount() : 1) * layout.BytesPerSample();
    }

    const std::uint8_t* At(std::int64_t pixel) const { return bytes + static_cast<std::size_t>(pixel) * PixelStep(); }
};

}  // namespace halvane
