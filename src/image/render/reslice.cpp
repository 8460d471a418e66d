/*
 * Builds a single frame out of pixels picked from anywhere in an image's frames, as index maps
 * direct. GatherSlice walks the maps row by row and has Volume turn each pixel number into a frame
 * and a place within it, fetching a frame on first use and holding it until the slice is complete.
 * BlankOutsideVolume works on display pixels instead, painting positions for which the maps have
 * no source.
 */
#include "image/render/reslice.h"

#include <cstring>
#include <unordered_map>

#include "frame/error.h"
#include "image/render/source_pixels.h"

namespace halvane {
namespace {

/// An image's frames as one run of pixels. Each is fetched when it is first needed.
class Volume {
public:
    explicit Volume(CMessage& image) : image_(image), layout_(image.GetFrameLayout()) {}

    /// Writes the pixel's samples one after another.
    void CopyPixel(std::int64_t pixel, std::uint8_t* to) {
        const auto framePixels = static_cast<std::int64_t>(layout_.PixelCount());
        // Pixel numbers run on from frame to frame, while frames count from 1: with 262144 pixels
        // per frame, pixel 262145 is pixel 1 of frame 2.
        const SourcePixels frame{FrameBytes(static_cast<int>(pixel / framePixels) + 1), layout_};
        const std::uint8_t* sample = frame.At(pixel % framePixels);
        for (int i = 0; i < layout_.samples; ++i) {
            for (int byte = 0; byte < layout_.BytesPerSample(); ++byte) {
                *to++ = sample[i * frame.SampleStep() + byte];
            }
        }
    }

private:
    const std::uint8_t* FrameBytes(int frame) {
        // The map keeps a reference to each buffer, so the returned address stays valid as long as
        // the Volume does.
        CPixelBufferPtr& pixels = frames_[frame];
        if (!pixels) {
            pixels = image_.GetFrame(frame);
            if (pixels->Size() != layout_.FrameSize()) {  // a plug-in can change the geometry
                ThrowDicomError(Error::BadPixelData);
            }
        }
        return pixels->Bytes().data();
    }

    CMessage& image_;
    FrameLayout layout_;
    std::unordered_map<int, CPixelBufferPtr> frames_;
};

}  // namespace

Slice GatherSlice(CMessage& image, const IndexMaps& maps) {
    FrameLayout layout = image.GetFrameLayout();
    layout.columns = static_cast<int>(maps.columns.size());
    layout.rows = static_cast<int>(maps.rows.size());
    // CopyPixel writes a pixel's samples side by side, even when the image stores them in planes.
    layout.planar = false;
    Slice slice{CPixelBuffer::AllocateZeroed(layout.FrameSize()), layout};

    Volume volume(image);
    std::uint8_t* to = slice.pixels->WritableBytes().data();
    for (std::size_t row = 0; row < maps.rows.size(); ++row) {
        for (std::size_t column = 0; column < maps.columns.size(); ++column) {
            if (maps.IsInVolume(row, column)) {
                volume.CopyPixel(maps.PixelAt(row, column), to);
            }
            // The output advances for skipped pixels too, which stay zero from the allocation.
            to += layout.BytesPerPixel();
        }
    }
    return slice;
}

// The maps are indexed from the target's top-left corner, so both must have the same size.
void BlankOutsideVolume(const IndexMaps& maps, const Canvas& target, const DevicePalette* palette) {
    const int black = target.format == OutputFormat::PaletteIndex && palette ? palette->IndexOfGrey(0) : 0;
    for (int row = 0; row < target.bounds.Height(); ++row) {
        for (int column = 0; column < target.bounds.Width(); ++column) {
            if (!maps.IsInVolume(row, column)) {
                std::memset(target.At(target.bounds.TopLeft() + Point{column, row}), black, target.bytesPerPixel);
            }
        }
    }
}

}  // namespace halvane
