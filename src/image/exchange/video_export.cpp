/*
 * Turns a range of an image's frames into an AVI file. WriteAVI first settles permission and the
 * frame list, then renders each listed frame through VideoFrames and hands the pixels to the
 * writer. The size and pixel format are fixed once, from the image's current view, because one
 * header describes the whole stream.
 */
#include "image/exchange/video_export.h"

#include <cstring>
#include <vector>

#include "frame/consent.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "image/derived_data_set.h"
#include "image/exchange/avi_writer.h"
#include "image/render/colour_model.h"
#include "image/render/dib.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

/// Many compressors take no other widths.
constexpr int WidthMultiple = 4;

// From 1 to 10 by 4 gives 1, 5 and 9; from 5 to 1 by -2 gives 5, 3 and 1. Counting in 64 bits
// keeps the last addition from overflowing near the limits of a 32-bit long.
std::vector<int> ListFrames(const CMessage& image, std::int64_t first, std::int64_t last, std::int64_t increment) {
    // A zero increment would never end the loop. For a single frame the sign doesn't matter.
    if (increment == 0 || (last != first && (last < first) != (increment < 0))) {
        ThrowDicomError(Error::AviCreation, "Increment does not lead from FirstFrame to LastFrame", E_INVALIDARG);
    }
    std::vector<int> frames;
    for (std::int64_t frame = first; increment > 0 ? frame <= last : frame >= last; frame += increment) {
        if (frame < 1 || frame > image.GetNumberOfFrames()) {
            ThrowDicomError(Error::FrameNotAvailable);
        }
        frames.push_back(static_cast<int>(frame));
    }
    return frames;
}

/// Stored stands for indices into the image's own palette.
OutputFormat ChooseFormat(const ImageView& view) {
    if (GetRegFlag("ForceRGBBitmaps", false) || !view.state.colourTable.grey) {
        return OutputFormat::Bgr;
    }
    if (IsMonochromeDataSet(view.message)) {
        return OutputFormat::Grey8;
    }
    // Only 8-bit indices fit the one byte per pixel that the palette bitmap has.
    const bool hasBytePalette =
        GetColourModel(view.message) == ColourModel::Palette && view.message.GetBitsAllocated() == 8;
    return hasBytePalette ? OutputFormat::Stored : OutputFormat::Bgr;
}

/// Renders any frame of an image in the size and format of its current one, and leaves the image on that.
class VideoFrames {
public:
    explicit VideoFrames(DicomImage& image) : image_(image), format_(ChooseFormat(image.View())) {
        size_ = GetDisplayedSize(image.View().OutsideViewer(), {.zoom = 1});
        // Rounds up, so 510 becomes 512 and 512 stays.
        size_.width = (size_.width + WidthMultiple - 1) / WidthMultiple * WidthMultiple;
    }

    AviFormat GetFormat() const {
        const std::vector<std::uint8_t> packed = NewBitmap().ToPackedDIB(false);
        AviFormat format{};
        // A packed bitmap may be shorter than AviFormat; what isn't copied stays zero.
        std::memcpy(&format, packed.data(), std::min(sizeof format, packed.size()));
        // The bitmap was made as Grey8, so its grey colour table must give way to the image's
        // palette, of whose 16-bit entries the high bytes are kept.
        if (format_ == OutputFormat::Stored) {
            const PaletteTables palette = BuildPaletteLUT(*image_.Message());
            for (std::size_t i = 0; i < std::size(format.colours); ++i) {
                format.colours[i] = {HIBYTE(palette[BlueChannel][i]), HIBYTE(palette[GreenChannel][i]),
                                     HIBYTE(palette[RedChannel][i]), 0};
            }
        }
        return format;
    }

    /// As a packed bitmap.
    std::vector<std::uint8_t> RenderAVIFrame(int frame) const {
        // A copy, so that choosing another frame leaves the image's own state alone.
        DisplayState state = image_.State();
        state.frame = frame;
        const ImageView view = ImageView{*image_.Message(), state}.OutsideViewer();

        const CDIB bitmap = NewBitmap();
        Canvas target = bitmap.GetCanvas();
        target.format = format_;
        // The negative origin brings the corner of the displayed area to that of the bitmap.
        Render(view, image_.Cache(),
               {.target = target, .origin = -GetDisplayedAreaOrigin(view, 1), .zoom = GetAxisZoom(view, 1)});
        // The image's current frame is kept, whatever the caching policy.
        if (!image_.CachesDecompressed() && frame != image_.State().frame) {
            view.message.GetPixelData()->ReleaseFrame(view.message, frame);
        }
        return bitmap.ToPackedDIB(false);
    }

private:
    CDIB NewBitmap() const { return {size_, format_ == OutputFormat::Bgr ? format_ : OutputFormat::Grey8}; }

    DicomImage& image_;
    OutputFormat format_;
    Size size_;
};

}  // namespace

void WriteAVI(DicomImage& image, const std::wstring& fileName, long firstFrame, long lastFrame, long increment,
              const std::string& compressorCode, long quality, bool showDialog) {
    CheckScriptSafety(ScriptOperation::FileWrite);
    CMessage& message = *image.Message();
    RequirePixels(message, std::max(firstFrame, lastFrame));
    const std::vector<int> frames = ListFrames(message, firstFrame, lastFrame, increment);

    const VideoFrames video(image);
    const AviFormat format = video.GetFormat();
    AviWriter writer(fileName, format, GetFrameInterval(message), {compressorCode, quality, showDialog});
    for (const int frame : frames) {
        std::vector<std::uint8_t> packed = video.RenderAVIFrame(frame);
        // The writer already has the header and colours, so only the pixels behind them are passed
        // on.
        writer.AddFrame(std::span(packed).subspan(format.ByteCount()));
    }
}

}  // namespace halvane
