/*
 * Renders an image as it is displayed into the single frame of a new data set. The sample format
 * is settled first, then the placement, which turns the displayed area, region and zoom into a
 * target size and the image's position relative to it. Rendering and annotations draw in that
 * order on one canvas over the new frame, and the result is wrapped in an image once its
 * attributes are complete.
 */
#include "image/printer_image.h"

#include "image/derived_data_set.h"
#include "image/labels/burn_in.h"
#include "image/picture_limit.h"
#include "image/render/draw_image.h"

namespace halvane {
namespace {

// An aspect of 1.2 is written as 1200\1000.
constexpr int AspectDenominator = 1000;

struct PrinterFormat {
    OutputFormat output;
    int planes;
    int bits;

    int BytesPerSample() const { return (bits + 7) / 8; }
};

constexpr PrinterFormat ColourFormat{OutputFormat::Rgb, 3, 8};

// With planes at 0, an image that needs colour gets 8-bit RGB before the requested bits are looked
// at. With planes at 3 the bits must still lie within 8 to 16, although the output has 8 per
// sample.
PrinterFormat ChooseFormat(DicomImage& image, const PrinterImageRequest& request) {
    if (request.planes == 0 && NeedsColourOutput(image)) {
        return ColourFormat;
    }
    const int bits = request.bits != 0 ? request.bits : image.Message()->GetUS(tag::BitsStored);
    if (bits < 8 || bits > 16) {
        ThrowDicomError(Error::BitsOutOfRange);
    }
    if (request.planes == ColourFormat.planes) {
        return ColourFormat;
    }
    if (request.planes != 0 && request.planes != 1) {
        ThrowDicomErrorText("Planes must be 1 or 3");
    }
    return {bits == 8 ? OutputFormat::Grey8 : OutputFormat::Grey16, 1, bits};
}

struct Placement {
    Size size;
    /// Where the whole image lies.
    Rect image;
    AxisZoom zoom;
};

// The image's rectangle is relative to the target, so its origin is negative when the region
// starts inside the image. A region from (100, 50) to (300, 250) at zoom 2 gives a 400 by 400
// target and an image origin of (-200, -100).
Placement Place(const ImageView& view, const Resampling& whole, const PrinterImageRequest& request) {
    // A presentation state decides what is printed. An icon still has to fit its square.
    const bool isDictated = view.state.presentation && !request.squarePixels;
    // A zoom of 0 or less counts as 1.
    const float scale = !isDictated && request.zoom > 0 ? request.zoom : 1;
    const AxisZoom zoom = request.squarePixels ? GetAxisZoom(view, scale) : AxisZoom{scale, scale};

    const Rect selected = GetDisplayedArea(view);
    const Rect area = selected.IsEmpty() ? Rect::Of(whole.plane) : selected;

    Rect region = isDictated ? Rect{} : request.region;
    // The region is given along the stored axes, so it swaps x and y to match a transposed
    // display.
    if (whole.orientation.transposed) {
        region = {region.top, region.left, region.bottom, region.right};
    }
    // The defaults are filled in after the swap and before the move, while 0 still means "not
    // given" and coordinates still count from the area's corner.
    region.right = region.right != 0 ? region.right : area.Width();
    region.bottom = region.bottom != 0 ? region.bottom : area.Height();
    region = region.Moved(area.TopLeft());

    return {.size = {Truncate(region.Width() * zoom.x), Truncate(region.Height() * zoom.y)},
            .image = Rect::At({Truncate(-region.left * zoom.x), Truncate(-region.top * zoom.y)},
                              {Truncate(whole.plane.width * zoom.x), Truncate(whole.plane.height * zoom.y)}),
            .zoom = zoom};
}

SmartPtr<CMessage> DescribePixels(const PrinterFormat& format) {
    SmartPtr<CMessage> message = Make<CMessage>();
    // Grey with 12 bits gives 16 allocated, 12 stored and high bit 11.
    message->AddUS(tag::SamplesPerPixel, format.planes);
    message->AddString(tag::PhotometricInterpretation, format.planes == 1 ? "MONOCHROME2" : "RGB");
    message->AddUS(tag::BitsAllocated, 8 * format.BytesPerSample());
    message->AddUS(tag::BitsStored, format.bits);
    message->AddUS(tag::HighBit, format.bits - 1);
    message->AddUS(tag::PixelRepresentation, 0);
    return message;
}

}  // namespace

CDispPtr<DicomImage> MakePrinterImage(DicomImage& image, const PrinterImageRequest& request) {
    const PrinterFormat format = ChooseFormat(image, request);
    const ImageView view = image.View().OutsideViewer();
    RequirePixels(view.message, view.state.frame);
    const Resampling whole = Resampling::Of(view);
    const Placement placement = Place(view, whole, request);
    RequireProportionate(placement.size, view, request.zoom);

    const SmartPtr<CMessage> message = DescribePixels(format);
    const Canvas target =
        AddBlankFrame(*message, placement.size, format.output, format.planes * format.BytesPerSample());
    Render(view, image.Cache(),
           {.target = target,
            .origin = placement.image.TopLeft(),
            .zoom = placement.zoom,
            .outputBits = format.bits,
            .applyAspect = request.squarePixels});
    // Drawn after the pixels, which would otherwise cover them.
    if (request.showAnnotations) {
        BurnInAnnotations(image, {target.bounds, placement.image, placement.zoom}, target, format.bits);
    }

    // The aspect is recorded only where resampling has not already removed it. Adding 0.5 rounds
    // to the nearest thousandth.
    if (const double aspect = GetPixelAspect(view); !request.squarePixels && aspect != 1) {
        message->AddString(tag::PixelAspectRatio,
                           Format("%i\\%i", Truncate(aspect * AspectDenominator + 0.5), AspectDenominator));
        AdjustGeometry(*message, whole);
    }

    CDispPtr<DicomImage> printed = Make<DicomImage>(message);
    // The window spans the whole output range: width 255 and level 128 for 8 bits, 4095 and 2048
    // for 12.
    printed->State().width = (1L << format.bits) - 1;
    printed->State().level = 1L << (format.bits - 1);
    return printed;
}

}  // namespace halvane
