#include "image/capture.h"

#include "frame/uids.h"
#include "image/derived_data_set.h"
#include "image/exchange/dib_import.h"
#include "image/exchange/imported_pixels.h"
#include "image/render_to_bitmap.h"
#include "pixel/lossy_marks.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

/// All of these have had their effect on the captured pixels, and must not have it twice.
void RemoveDisplayAttributes(CMessage& image) {
    constexpr Tag LastShutterTag{0x0018, 0x16FF};
    for (const SmartPtr<CDataElement>& element : image.Snapshot()) {
        if (element->GetTag() >= tag::ShutterShape && element->GetTag() <= LastShutterTag) {
            image.RemoveAttribute(element->GetTag());
        }
    }
    RemoveModalityStage(image);
    for (const Tag applied : {tag::PixelAspectRatio, tag::PixelPaddingValue, tag::VOILUTSequence,
                              tag::PresentationLUTSequence, tag::PresentationLUTShape}) {
        image.RemoveAttribute(applied);
    }
}

std::string DerivedImageType(std::string type) {
    constexpr std::string_view Original = "ORIGINAL";
    if (type == Original) {
        return "DERIVED";
    }
    if (type.starts_with(Original)) {
        type.erase(0, Original.size() + 1);
    }
    return type.starts_with("DERIVED") ? type : "DERIVED\\" + type;
}

Resampling ResamplingOf(const ImageView& view, const CellGeometry& geometry) {
    const Point scroll = geometry.cell.TopLeft() - geometry.image.TopLeft();
    Resampling resampling = Resampling::Of(view);
    resampling.offset = {scroll.x / geometry.zoom.x, scroll.y / geometry.zoom.y};
    resampling.zoom = geometry.zoom;
    return resampling;
}

}  // namespace

CDispPtr<DicomImage> CaptureImage(DicomImage& image, bool wholeImage) {
    const BitmapRequest request{.zoom = 0,
                                .wholeImage = wholeImage,
                                .inViewer = true,
                                .background = image.Host() ? image.Host()->GetBackColour().Translated() : Black};
    const std::vector<std::uint8_t> bitmap = RenderToBitmap(image, request).ToPackedDIB(false);

    const SmartPtr<CMessage> message = DeriveDataSet(*image.Message());
    RemoveDisplayAttributes(*message);
    if (const Resampling resampling = ResamplingOf(image.View(), LayOutBitmap(image, request));
        !resampling.IsIdentity()) {
        AdjustGeometry(*message, resampling);
    }
    if (message->Has(tag::NumberOfFrames)) {
        message->AddString(tag::NumberOfFrames, "1");
    }
    ImportDIB(*message, bitmap);
    message->AddString(tag::SOPClassUID, uid::SecondaryCaptureImageStorage);
    // Type 1 in the SC Equipment Module (PS3.3 C.8.6.1): a capture of what a workstation shows.
    message->AddString(tag::ConversionType, "WSD");
    message->AddString(tag::ImageType, DerivedImageType(message->GetString(tag::ImageType)));
    SetFullRangeWindow(*message);
    // What the source's pixels lost is lost to the capture's.
    if (const SmartPtr<CPixelData> shown = image.Message()->GetPixelData()) {
        RecordStoredCompression(*message, shown->StoredSyntax());
    }
    return Make<DicomImage>(message);
}

}  // namespace halvane
