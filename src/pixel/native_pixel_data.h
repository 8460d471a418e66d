#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pixel/pixel_data.h"

namespace halvane {

/// How the frames lie in native bytes.
struct NativeForm {
    std::string syntax;
    /// As read. It counts only where the data set doesn't say how large a sample is.
    VR vr = VR::OB;
    /// From one frame's start to the next; 0 when nothing lies between them.
    std::uint64_t stride = 0;
    /// The frames are 4:2:2 pairs.
    bool subsampled = false;
    /// The bytes are an element's value, all of which is written whatever the geometry. If not, they only hold frames.
    bool wholeValue = true;
};

/// The bytes are little-endian.
SmartPtr<CPixelData> MakeMemoryPixelData(CPixelBufferPtr bytes, NativeForm form);
/// The range lies within the file, and is mapped a window at a time.
SmartPtr<CPixelData> MakeMappedPixelData(std::shared_ptr<MappedFile> file, std::uint64_t offset, std::uint64_t size,
                                         NativeForm form);

}  // namespace halvane
