/*
 * Offers the images and pictures that can be made from an image as methods for automation clients.
 * The functions here turn the flat argument lists of those methods into the option structures of
 * the code that does the work. Picture is PictureWithLUT with an empty table argument, so both
 * take the same path through RenderToBitmap to a picture object.
 */
#include "image/capture.h"
#include "image/image_members.h"
#include "image/printer_image.h"
#include "image/render_to_bitmap.h"
#include "image/sub_image.h"

namespace halvane {
namespace {

// Passed on as an empty optional, so that MakeSubImage can tell it from a frame number given by
// the client.
constexpr long CurrentFrame = -1;

CDispPtr<DicomImage> PrinterImage(DicomImage& image, short bits, short planes, bool showAnnotations, float zoom,
                                  short left, short right, short top, short bottom) {
    // The arguments come as left, right, top, bottom, but the region takes left, top, right,
    // bottom.
    return MakePrinterImage(image, {.bits = bits,
                                    .planes = planes,
                                    .showAnnotations = showAnnotations,
                                    .zoom = zoom,
                                    .region = {left, top, right, bottom}});
}

CDispPtr<DicomImage> SubImage(DicomImage& image, long xOffset, long yOffset, long xSize, long ySize,
                              float magnification, long frameNumber) {
    return MakeSubImage(image, {.offset = {static_cast<float>(xOffset), static_cast<float>(yOffset)},
                                .size = {xSize, ySize},
                                .magnification = magnification,
                                .frame = frameNumber == CurrentFrame ? std::nullopt : std::optional<int>(frameNumber)});
}

CInterfacePtr<IPictureDisp> PictureWithLUT(DicomImage& image, const Variant& lut) {
    const CSimplePalettePtr table = CSimplePalettePtr::FromVariantArray(lut, 0);
    // An identity table is passed as no table at all. Otherwise the pointer is to a local, which
    // outlives the rendering.
    GdiBitmap bitmap = RenderToBitmap(image, {.calibration = table.IsIdentity() ? nullptr : &table}).TakeHandle();

    PICTDESC description{.cbSizeofstruct = sizeof description, .picType = PICTYPE_BITMAP};
    description.bmp = {.hbitmap = bitmap.get(), .hpal = nullptr};
    CInterfacePtr<IPictureDisp> picture;
    // TRUE makes the picture delete the bitmap when it is freed. Until this call has succeeded the
    // GdiBitmap remains the owner, so that a failure raised by Check leaks nothing; releasing it
    // only afterwards also keeps the handle from being deleted twice.
    Check(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(picture.Receive())));
    std::ignore = bitmap.release();  // the picture owns it now
    return picture;
}

CInterfacePtr<IPictureDisp> Picture(DicomImage& image) {
    return PictureWithLUT(image, {});
}

}  // namespace

std::vector<Member> DerivedImageMembers() {
    return {
        Method<&CaptureImage>(117, "Capture", {"WholeImage"},
                              "Makes a Secondary Capture of the image as it is displayed"),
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
