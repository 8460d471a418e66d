#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/uids.h"
#include "image/derived_data_set.h"
#include "image/exchange/dib_import.h"
#include "image/image_members.h"
#include "image/printer_image.h"
#include "image/render/render_stages.h"
#include "image/render_to_bitmap.h"

namespace halvane {

template <>
struct AutomationType<CInterfacePtr<IPictureDisp>> {
    static constexpr TypeDescription description{.type = VT_DISPATCH, .standardType = "Picture"};
    static Variant To(CInterfacePtr<IPictureDisp> picture) { return picture; }
};

namespace {

// Printer images

CDispPtr<DicomImage> PrinterImage(DicomImage& image, short bits, short planes, bool showAnnotations, float zoom,
                                  short left, short right, short top, short bottom) {
    return MakePrinterImage(image, {.bits = bits,
                                    .planes = planes,
                                    .showAnnotations = showAnnotations,
                                    .zoom = zoom,
                                    .region = {left, top, right, bottom}});
}

// Sub-images

constexpr long CurrentFrame = -1;

/// Frames come from the pixel data with a byte for each 1-bit sample, and with chroma at full resolution.
void DescribeUnpackedFrame(CMessage& image) {
    image.AddString(tag::NumberOfFrames, "1");
    if (image.GetBitsAllocated() == 1) {
        image.AddUS(tag::BitsAllocated, 8);
    }
    if (EqualsIgnoreCase(image.GetPhotometric(), "YBR_FULL_422")) {
        image.AddString(tag::PhotometricInterpretation, "YBR_FULL");
    }
}

void RemoveModalityStage(CMessage& image) {
    for (const Tag stage : {tag::RescaleIntercept, tag::RescaleSlope, tag::ModalityLUTSequence}) {
        image.RemoveAttribute(stage);
    }
}

/// A mask subtraction gives signed differences of 12-bit modality values, whatever the depth of its frames.
void DescribeDifferences(CMessage& image) {
    image.AddUS(tag::BitsAllocated, 16);
    image.AddUS(tag::BitsStored, 16);
    image.AddUS(tag::HighBit, 15);
    image.AddUS(tag::PixelRepresentation, 1);
    RemoveModalityStage(image);
}

void RenderDifferences(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    const Rect& area = request.target.bounds;
    const std::vector<std::uint16_t> differences = SubtractMask(view, cache, request).value();
    const std::size_t width = area.Width();
    for (int row = 0; row < area.Height(); ++row) {
        std::memcpy(request.target.At({area.left, area.top + row}), &differences[row * width],
                    width * sizeof(std::uint16_t));
    }
}

/// Fills as much of the target as the image covers, whichever part of it a presentation state displays.
void RenderStoredValues(DicomImage& image, const Canvas& target, const Resampling& resampling, int frame,
                        bool isSubtracted) {
    const ImageView view = image.View().OutsideViewer();
    const float zoom = resampling.zoom.x;
    const Point origin{Truncate(-resampling.offset.x * zoom), Truncate(-resampling.offset.y * zoom)};
    const Size size = GetDisplayedSize(view, {.zoom = zoom, .ignorePresentation = true, .applyAspect = false});
    const Rect covered = Rect::At(origin, size).Intersection(target.bounds);
    const RenderRequest request{.target = target.Part(covered),
                                .origin = origin,
                                .zoom = resampling.zoom,
                                .frame = frame,
                                .stages = LookupStages::None,
                                .applyAspect = false,
                                .allowFilter = false,
                                .wholeTarget = true};
    if (!isSubtracted) {
        Render(view, image.Cache(), request);
    } else if (!covered.IsEmpty()) {
        RenderDifferences(view, image.Cache(), request);
    }
}

CDispPtr<DicomImage> SubImage(DicomImage& image, long xOffset, long yOffset, long xSize, long ySize,
                              float magnification, long frameNumber) {
    const ImageView view = image.View().OutsideViewer();
    const int frame = frameNumber == CurrentFrame ? view.state.frame : frameNumber;
    RequirePixels(view.message, frame);

    const float zoom = magnification > 0 && std::isfinite(magnification) ? magnification : 1;
    Resampling resampling = Resampling::Of(view);
    resampling.offset = {static_cast<float>(xOffset), static_cast<float>(yOffset)};
    resampling.zoom = {zoom, zoom};

    const SmartPtr<CMessage> message = DeriveDataSet(view.message);
    DescribeUnpackedFrame(*message);
    const bool isSubtracted = HasMask(view, frame);
    if (isSubtracted) {
        DescribeDifferences(*message);
    }
    AdjustGeometry(*message, resampling);
    AdjustShutters(*message, resampling);

    const Size plane = GetPlaneSize(view);
    const Size size =
        resampling.orientation.Apply({xSize != 0 ? xSize : plane.width, ySize != 0 ? ySize : plane.height});
    const FrameLayout layout = message->GetFrameLayout();
    const Canvas target = AddBlankFrame(*message, size, OutputFormat::Stored, layout.BytesPerPixel());
    if (EqualsIgnoreCase(message->GetPhotometric(), "MONOCHROME1")) {
        std::fill_n(target.pixels, target.pitch * size.height, 0xFF);  // black, beyond the source's edges
    }
    RenderStoredValues(image, target, resampling, frame, isSubtracted);
    return Make<DicomImage>(message);
}

// Pictures

CInterfacePtr<IPictureDisp> PictureWithLUT(DicomImage& image, const Variant& lut) {
    const CSimplePalettePtr table = CSimplePalettePtr::FromVariantArray(lut, 0);
    GdiBitmap bitmap = RenderToBitmap(image, {.calibration = table.IsIdentity() ? nullptr : &table}).TakeHandle();

    PICTDESC description{.cbSizeofstruct = sizeof description, .picType = PICTYPE_BITMAP};
    description.bmp = {.hbitmap = bitmap.get(), .hpal = nullptr};
    CInterfacePtr<IPictureDisp> picture;
    Check(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(picture.Receive())));
    std::ignore = bitmap.release();  // the picture owns it now
    return picture;
}

CInterfacePtr<IPictureDisp> Picture(DicomImage& image) {
    return PictureWithLUT(image, {});
}

// Captures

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

CDispPtr<DicomImage> Capture(DicomImage& image, bool wholeImage) {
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
    message->AddString(tag::ImageType, DerivedImageType(message->GetString(tag::ImageType)));
    message->AddString(tag::WindowCenter, "128");
    message->AddString(tag::WindowWidth, "256");
    return Make<DicomImage>(message);
}

}  // namespace

std::vector<Member> DerivedImageMembers() {
    return {
        Method<&Capture>(117, "Capture", {"WholeImage"}, "Makes a Secondary Capture of the image as it is displayed"),
        Method<&PrinterImage>(201, "PrinterImage",
                              {"Bits", "Planes", "ShowAnnotations", "Zoom", "Left", "Right", "Top", "Bottom"},
                              "Makes an image of the displayed values, as a DICOM printer needs it"),
        Method<&Picture>(202, "Picture", "Makes a picture object of the image as it is displayed"),
        Method<&SubImage>(203, "SubImage", {"XOffset", "YOffset", "XSize", "YSize", "Magnification", "Frame"},
                          "Makes an image of part of one frame's stored values"),
        Method<&PictureWithLUT>(223, "PictureWithLUT", {"LUT"},
                                "Makes a picture object of the image, through a further lookup table"),
    };
}

}  // namespace halvane
