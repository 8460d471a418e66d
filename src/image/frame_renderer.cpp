/*
 * Supplies a function that renders any frame of a message into a new, tightly packed pixel buffer.
 * MakeFrameRenderer fixes the pixel format once, and each call then goes through RenderFrame to
 * the common render core, with aspect, mask and filter turned off so that one stored pixel gives
 * one output pixel.
 */
#include "pixel/frame_renderer.h"

#include "image/dicom_image.h"
#include "image/render/colour_model.h"

namespace halvane {
namespace {

struct PixelFormat {
    OutputFormat format;
    int bytesPerPixel;
    int outputBits;
};

PixelFormat FormatOf(RenderedModel model) {
    switch (model) {
        case RenderedModel::Rgb:
            return {OutputFormat::Rgb, 3, 8};
        case RenderedModel::Grey8:
            return {OutputFormat::Grey8, 1, 8};
        default:
            return {OutputFormat::Grey16, 2, 16};
    }
}

CPixelBufferPtr RenderFrame(DicomImage& image, int frame, const PixelFormat& format) {
    const CMessage& message = *image.Message();
    const int columns = message.GetColumns();
    const int rows = message.GetRows();
    const int pitch = columns * format.bytesPerPixel;
    // Widened before multiplying, since pitch times rows can exceed an int.
    CPixelBufferPtr pixels = CPixelBuffer::AllocateZeroed(std::uint64_t{1} * pitch * rows);
    const Canvas target{
        format.format, {0, 0, columns, rows}, pixels->WritableBytes().data(), pitch, format.bytesPerPixel};
    // Monochrome values pass through all lookup stages, others through none.
    Render(image.View(), image.Cache(),
           {.target = target,
            .frame = frame,
            .stages = IsMonochromeDataSet(message) ? LookupStages::All : LookupStages::None,
            .outputBits = format.outputBits,
            .applyAspect = false,
            .applyMask = false,
            .allowFilter = false});
    return pixels;
}

}  // namespace

FrameRenderer MakeFrameRenderer(CMessage& image, RenderedModel model) {
    // The captured image serves every call, so its cache carries over from frame to frame.
    return [shown = Make<DicomImage>(SmartPtr<CMessage>(&image)), format = FormatOf(model)](int frame) {
        return RenderFrame(*shown, frame, format);
    };
}

}  // namespace halvane
