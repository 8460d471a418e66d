#include "image/block_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/error.h"
#include "image/render/colour_model.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

struct WritableFrame {
    FrameLayout layout;
    CPixelBufferPtr pixels;
};

WritableFrame GetWritableFrame(CMessage& image, int frame) {
    const std::scoped_lock lock(image.Lock());
    if (const SmartPtr<CPixelData> pixels = image.GetPixelData(); pixels && pixels->IsCompressed()) {
        ThrowDicomError(Error::PixelDataCompressed);
    }
    GetFrameBuffer(image, frame);  // refuses a frame that isn't there
    const FrameLayout layout = image.GetFrameLayout();
    if (layout.bitsAllocated % 8 != 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    const CPixelBufferPtr value = image.GetPixelData()->WritableValue();
    if (!value) {
        ThrowDicomErrorText("The destination's pixels are read-only until DecompressAll has been called");
    }
    image.NoteChanged();
    return {layout, value->Slice((frame - 1) * layout.FrameSize(), layout.FrameSize())};
}

bool AreOfOneType(const CMessage& one, const CMessage& other) {
    return GetColourModel(one) == GetColourModel(other) &&
           one.GetFrameLayout().BytesPerPixel() == other.GetFrameLayout().BytesPerPixel();
}

OutputFormat WindowedFormat(const CMessage& destination, const CMessage& source) {
    if (destination.IsSigned()) {
        ThrowDicomError(Error::WindowIntoSignedImage);
    }
    const ColourModel model = GetColourModel(destination);
    const bool hasThreeBytes = destination.GetFrameLayout().BytesPerPixel() == 3;
    if (model == ColourModel::Grey8 || model == ColourModel::Grey16) {
        return model == ColourModel::Grey8 ? OutputFormat::Grey8 : OutputFormat::Grey16;
    }
    if (hasThreeBytes && (model == ColourModel::Rgb || model == ColourModel::Bgr)) {
        return model == ColourModel::Rgb ? OutputFormat::Rgb : OutputFormat::Bgr;
    }
    if (hasThreeBytes && model == ColourModel::Ybr && AreOfOneType(destination, source)) {
        return OutputFormat::Ybr;
    }
    if (model == ColourModel::Palette) {
        ThrowDicomError(Error::NonPaletteIntoPalette);
    }
    ThrowDicomError(Error::InvalidBitsForPhotometric, destination.GetBitsAllocated(), destination.GetPhotometric());
}

OutputFormat ChooseFormat(const CMessage& destination, const CMessage& source, bool window) {
    if (!window && !AreOfOneType(destination, source)) {
        ThrowDicomError(Error::WindowingRequired);
    }
    return window ? WindowedFormat(destination, source) : OutputFormat::Stored;
}

/// Calls `visit(inFrame, inBlock, bytes)` for the runs of samples that the block has in common with the frame.
template <class Visit>
void ForEachRun(const WritableFrame& frame, const Canvas& block, Visit visit) {
    const FrameLayout& layout = frame.layout;
    const std::size_t width = layout.BytesPerSample();
    const std::size_t planeSize = frame.pixels->Size() / layout.samples;
    std::uint8_t* const first = frame.pixels->WritableBytes().data();
    for (int row = block.bounds.top; row < block.bounds.bottom; ++row) {
        std::size_t pixel = static_cast<std::size_t>(row) * layout.columns + block.bounds.left;
        std::uint8_t* inBlock = block.At({block.bounds.left, row});
        if (!layout.planar) {
            visit(first + pixel * block.bytesPerPixel, inBlock, block.pitch);
            continue;
        }
        for (int column = 0; column < block.bounds.Width(); ++column, ++pixel) {
            for (int sample = 0; sample < layout.samples; ++sample, inBlock += width) {
                visit(first + sample * planeSize + pixel * width, inBlock, width);
            }
        }
    }
}

int FrameOrCurrent(int frame, const DicomImage& image) {
    return frame != 0 ? frame : image.State().frame;
}

}  // namespace

void Blt(DicomImage& destination, DicomImage& source, const BlockTransfer& transfer) {
    if (!std::isfinite(transfer.zoom) || transfer.zoom <= 0) {
        ThrowDicomErrorText("Zoom must be greater than 0");
    }
    const int sourceFrame = FrameOrCurrent(transfer.sourceFrame, source);
    GetFrameBuffer(*source.Message(), sourceFrame);  // first, as decoding can change the colour model
    CMessage& message = *destination.Message();
    const OutputFormat format = ChooseFormat(message, *source.Message(), transfer.window);
    const WritableFrame frame = GetWritableFrame(message, FrameOrCurrent(transfer.destinationFrame, destination));
    const Rect area = transfer.area.Intersection(Rect::Of(Size{frame.layout.columns, frame.layout.rows}));
    if (area.IsEmpty()) {
        return;
    }

    // The render goes into a copy of the area, because the source may overlap it and the frame may be planar.
    const int bytesPerPixel = frame.layout.BytesPerPixel();
    const std::ptrdiff_t pitch = std::ptrdiff_t{area.Width()} * bytesPerPixel;
    const CPixelBufferPtr copy = CPixelBuffer::Allocate(std::uint64_t{1} * pitch * area.Height());
    const Canvas block{format, area, copy->WritableBytes().data(), pitch, bytesPerPixel};
    const double zoom = transfer.zoom;
    const Point skipped{Truncate(transfer.sourceCorner.x * zoom), Truncate(transfer.sourceCorner.y * zoom)};

    ForEachRun(frame, block,
               [](auto inFrame, auto inBlock, std::size_t bytes) { std::memcpy(inBlock, inFrame, bytes); });
    Render(source.View().OutsideViewer(), source.Cache(),
           {.target = block,
            .origin = transfer.area.TopLeft() - skipped,
            .zoom = {transfer.zoom, transfer.zoom},
            .frame = sourceFrame,
            .stages = transfer.window ? LookupStages::All : LookupStages::None,
            .outputBits = std::max(1, std::min(message.GetBitsStored(), frame.layout.bitsAllocated)),
            .applyAspect = false,
            .applyMask = false});
    ForEachRun(frame, block,
               [](auto inFrame, auto inBlock, std::size_t bytes) { std::memcpy(inFrame, inBlock, bytes); });
    destination.PixelsModified();
}

}  // namespace halvane
