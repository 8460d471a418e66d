/*
 * Converts between paired 4:2:2 bytes and frames with three samples for every pixel. ForEachByte
 * holds the one mapping between the two layouts, and Expand422 and Subsample422 copy along it in
 * opposite directions.
 */
#include "pixel/chroma_422.h"

#include "frame/error.h"

namespace halvane {
namespace {

/// Calls `visit(paired, full)` with the two places of every byte of a frame, the second pixel of a pair first. A last
/// pixel without a partner shares the chroma before it.
template <class Visit>
void ForEachByte(const FrameLayout& layout, Visit visit) {
    const auto pixels = static_cast<std::size_t>(layout.PixelCount());
    const std::size_t width = layout.BytesPerSample();
    // With 8-bit samples, an interleaved frame has steps of 3 and 1, and a planar one of 100
    // pixels has steps of 1 and 100.
    const std::size_t pixelStep = layout.planar ? width : 3 * width;
    const std::size_t sampleStep = layout.planar ? pixels * width : width;
    for (std::size_t byte = 0; byte < width; ++byte) {
        const auto visitPixel = [&](std::size_t pixel, std::size_t luma, std::size_t chroma) {
            const std::size_t full = pixel * pixelStep + byte;
            visit(luma * width + byte, full);
            visit(chroma * width + byte, full + sampleStep);
            visit((chroma + 1) * width + byte, full + 2 * sampleStep);
        };
        // For 8-bit pixels 2 and 3, luma is at 4 and 5, and both use the chroma at 6 and 7.
        // Subsampling thus writes that chroma twice, and the later visit, to pixel 2, decides it.
        for (std::size_t pixel = 0; pixel + 1 < pixels; pixel += 2) {
            visitPixel(pixel + 1, 2 * pixel + 1, 2 * pixel + 2);
            visitPixel(pixel, 2 * pixel, 2 * pixel + 2);
        }
        if (pixels % 2 == 1) {
            // Of 5 pixels, the last has luma 8 and chroma 6. A lone pixel uses 0, since
            // subtracting would wrap round.
            const std::size_t luma = 2 * (pixels - 1);
            visitPixel(pixels - 1, luma, luma == 0 ? 0 : luma - 2);
        }
    }
}

}  // namespace

bool Is422(const CMessage& owner) {
    return owner.GetPhotometric().find("422") != std::string::npos && owner.GetSamplesPerPixel() == 3;
}

bool IsWrittenAs422(const CMessage& owner) {
    return Is422(owner) && owner.GetColumns() % 2 == 0;
}

CPixelBufferPtr Expand422(const CPixelBuffer& pairs, const FrameLayout& layout) {
    // The walk touches three samples per pixel whatever the layout says, so a smaller count would
    // mean writes past the allocation.
    if (layout.samples != 3) {
        ThrowDicomError(Error::BadPixelData);
    }
    CPixelBufferPtr frame = CPixelBuffer::Allocate(layout.FrameSize());
    ForEachByte(layout, [from = pairs.Bytes(), to = frame->WritableBytes()](std::size_t paired, std::size_t full) {
        to[full] = from[paired];
    });
    return frame;
}

CPixelBufferPtr Subsample422(const CPixelBuffer& frame, const FrameLayout& layout) {
    CPixelBufferPtr pairs = CPixelBuffer::Allocate(FrameSize422(layout));
    ForEachByte(layout, [from = frame.Bytes(), to = pairs->WritableBytes()](std::size_t paired, std::size_t full) {
        to[paired] = from[full];
    });
    return pairs;
}

}  // namespace halvane
