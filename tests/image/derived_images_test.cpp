/*
 * Derives printer images, sub-images, captures and pictures from small images with known pixel
 * values, and compares the resulting pixels and attributes with values worked out by hand. ImageOf
 * wraps a source message with a neutral window, and Derive calls a method by its name through the
 * automation interface, while some printer tests call MakePrinterImage directly. Display state and
 * attributes must be set before the derivation, as both shape its result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "image/printer_image.h"
#include "image/stage_image.h"
#include "platform/gdi.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

/// With a window that leaves 8-bit values as they are.
CDispPtr<DicomImage> ImageOf(const StageImage& source) {
    CDispPtr<DicomImage> image = Make<DicomImage>(source.message);
    image->State().level = 128;
    image->State().width = 256;
    image->State().magnificationMode = FilterMode::Replicate;
    return image;
}

CDispPtr<DicomImage> ThreeByTwo() {
    return ImageOf({{.columns = 3, .rows = 2}, {10, 20, 30, 40, 50, 60}});
}

template <class... Arguments>
CDispPtr<DicomImage> Derive(const CDispPtr<DicomImage>& image, const char* method, const Arguments&... arguments) {
    return ObjectArgument<DicomImage>(Value(Variant(image)).Call(method, arguments...).Object());
}

Bytes PixelsOf(const CDispPtr<DicomImage>& image) {
    return BytesIn(image->Message()->GetFrame(1));
}

std::string Text(const CDispPtr<DicomImage>& image, Tag tag) {
    return image->Message()->GetString(tag);
}

TEST(PrinterImages, DepthAndPlanesFollowTheSourceUnlessTheyAreGiven) {
    const StageImage source({.columns = 2, .rows = 1, .bitsAllocated = 16}, {0, 4095});
    source.SetBitsStored(12);
    // Zero for bits and planes takes both from the source, here 12 bits in 16. The window of 0 to
    // 255 sends the stored 0 and 4095 to the two ends, 0 and 0x0FFF, written low byte first.
    const CDispPtr<DicomImage> grey = Derive(ImageOf(source), "PrinterImage", 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_THAT(PixelsOf(grey), ElementsAre(0, 0, 0xFF, 0x0F));
    EXPECT_EQ(grey->Message()->GetBitsStored(), 12);
    // The result gets a window over its own 12-bit range, not the 256 wide one of the source.
    EXPECT_EQ(grey->State().width, 4095);
    EXPECT_EQ(grey->State().level, 2048);

    const CDispPtr<DicomImage> rgb = ImageOf({{.columns = 1, .rows = 1, .samples = 3}, {200, 100, 50}, "RGB"});
    // Colour comes out with 8 bits per sample whether the request leaves the bits open or asks for
    // 12.
    for (const PrinterImageRequest request : {PrinterImageRequest{0, 0}, {12, 3}}) {
        const CDispPtr<DicomImage> colour = MakePrinterImage(*rgb, request);
        EXPECT_THAT(PixelsOf(colour), ElementsAre(200, 100, 50));
        EXPECT_EQ(colour->Message()->GetBitsStored(), 8);
        EXPECT_EQ(Text(colour, tag::PhotometricInterpretation), "RGB");
    }
}

TEST(PrinterImages, TheRegionIsCutZoomedAndTurnedWithItsAspect) {
    const CDispPtr<DicomImage> image = ThreeByTwo();
    image->Message()->AddString(tag::PixelSpacing, "2\\1");
    // After the zoom of 2 come left, right, top and bottom, counted from 0 with the ends excluded:
    // columns 1 and 2 of row 1 hold 50 and 60, and each becomes a 2 by 2 block.
    const CDispPtr<DicomImage> part = Derive(image, "PrinterImage", 8, 1, false, 2, 1, 3, 1, 2);
    EXPECT_THAT(PixelsOf(part), ElementsAre(50, 50, 60, 60, 50, 50, 60, 60));
    EXPECT_EQ(Text(part, tag::PixelAspectRatio), "2000\\1000");

    image->State().rotateState = DicomImageRotateState::Right;
    // A quarter turn to the right makes the left column, read upwards, the top row: 40, 10. Rows
    // and columns change places, so the aspect ratio is inverted too.
    const CDispPtr<DicomImage> turned = MakePrinterImage(*image, {});
    EXPECT_THAT(PixelsOf(turned), ElementsAre(40, 10, 50, 20, 60, 30));
    EXPECT_EQ(Text(turned, tag::PixelAspectRatio), "1000\\2000");
    // Pixels are now twice as wide as they are high, so squaring them repeats each one across: 40,
    // 10 becomes 40, 40, 10, 10.
    EXPECT_THAT(PixelsOf(MakePrinterImage(*image, {.squarePixels = true})),
                ElementsAre(40, 40, 10, 10, 50, 50, 20, 20, 60, 60, 30, 30));
}

TEST(DerivedImages, WhatCannotBeMadeIsANumberedError) {
    const CDispPtr<DicomImage> image = ThreeByTwo();
    EXPECT_EQ(ErrorOf([&] { MakePrinterImage(*image, {.bits = 20}); }), Error::BitsOutOfRange);
    EXPECT_EQ(ErrorOf([&] { MakePrinterImage(*image, {.planes = 2}); }), Error::Text);
    EXPECT_EQ(ErrorOf([&] { MakePrinterImage(*image, {.zoom = 1e30F}); }), Error::MemoryLimitExceeded);
    EXPECT_EQ(ErrorOf([&] { Derive(image, "SubImage", 0, 0, -4, 1, 1, 1); }), Error::Text);
    EXPECT_EQ(ErrorOf([&] { Derive(image, "SubImage", 0, 0, 0, 0, 1, 2); }), Error::FrameNotAvailable);
    EXPECT_EQ(ErrorOf([&] { Derive(Make<DicomImage>(), "Capture", true); }), Error::NoPixelData);
}

TEST(SubImages, OneFrameIsCutOutAndPaddedWithBlack) {
    const CDispPtr<DicomImage> image = ImageOf({{.columns = 2, .rows = 1}, {1, 2, 3, 4}, "MONOCHROME1"});
    // The arguments are left, top, width, height, zoom and frame; a height of 0 takes the rows of
    // the image. From column 1 of frame 2 there is one pixel, 4, and the second column lies
    // outside. In MONOCHROME1 black is the highest value, hence 0xFF.
    const CDispPtr<DicomImage> part = Derive(image, "SubImage", 1, 0, 2, 0, 1, 2);
    EXPECT_THAT(PixelsOf(part), ElementsAre(4, 0xFF));
    EXPECT_EQ(Text(part, tag::NumberOfFrames), "1");
    EXPECT_NE(Text(part, tag::SOPInstanceUID), "1.2.3");
    EXPECT_EQ(part->Message()->GetSequenceItem(tag::SourceImageSequence)->GetString(tag::ReferencedSOPInstanceUID),
              "1.2.3");
}

TEST(SubImages, PlanarColourIsInterleaved) {
    const StageImage source({.columns = 2, .rows = 1, .samples = 3, .planar = true}, {1, 2, 3, 4, 5, 6}, "RGB");
    const CDispPtr<DicomImage> whole = Derive(ImageOf(source), "SubImage", 0, 0, 0, 0, 1, 1);
    EXPECT_THAT(PixelsOf(whole), ElementsAre(1, 3, 5, 2, 4, 6));
    EXPECT_FALSE(whole->Message()->IsPlanar());
}

TEST(SubImages, GeometryAndShuttersStayWithTheAnatomy) {
    const CDispPtr<DicomImage> image = ThreeByTwo();
    CMessage& source = *image->Message();
    source.AddString(tag::ImagePositionPatient, "100\\200\\300");
    source.AddString(tag::ImageOrientationPatient, R"(1\0\0\0\1\0)");
    source.AddString(tag::PixelSpacing, "4\\2");
    source.AddString(tag::CenterOfCircularShutter, "2\\1");
    source.AddString(tag::RadiusOfCircularShutter, "3");
    image->State().flipState = DicomImageFlipState::Horizontal;

    // Left and top count source pixels as they are shown, width and height count pixels of the
    // result. Flipped, the lower row reads 60, 50, 40, so starting at column 1 and doubling gives
    // 50, 50, 40, 40.
    const CDispPtr<DicomImage> part = Derive(image, "SubImage", 1, 1, 4, 1, 2, 1);
    EXPECT_THAT(PixelsOf(part), ElementsAre(50, 50, 40, 40));
    // The first pixel is column 1, row 1 of the unflipped source: 100 + 1 * 2 and 200 + 1 * 4. The
    // flip turns the row direction to -1.
    EXPECT_EQ(Text(part, tag::ImagePositionPatient), "102.000000\\204.000000\\300.000000");
    EXPECT_EQ(part->Message()->GetAttribute(tag::ImageOrientationPatient)->GetValueDouble(1), -1);
    EXPECT_EQ(Text(part, tag::PixelSpacing), "2.000000\\1.000000");
    // Row and column count from 1. Row 2 becomes (2 - 1) * 2 = 2; column 1 is shown as column 3
    // and becomes (3 - 1) * 2 = 4. The radius grows with the zoom.
    EXPECT_EQ(Text(part, tag::CenterOfCircularShutter), "2\\4");
    EXPECT_EQ(Text(part, tag::RadiusOfCircularShutter), "6");
}

TEST(SubImages, AMaskGivesSignedDifferencesOfTwelveBitValues) {
    const CDispPtr<DicomImage> image = ImageOf({{.columns = 2, .rows = 1}, {200, 10, 0, 250}});
    image->State().maskFrame = 1;
    // Frame 2 minus mask frame 1 is 0 - 200 and 250 - 10. Multiplying by 16 brings the 8-bit
    // differences to a twelve-bit scale, and their sign calls for signed samples. The third column
    // lies outside the image and is 0.
    const CDispPtr<DicomImage> part = Derive(image, "SubImage", 0, 0, 3, 1, 1, 2);
    const CPixelBufferPtr frame = part->Message()->GetFrame(1);
    EXPECT_TRUE(part->Message()->IsSigned());
    EXPECT_TRUE(std::ranges::equal(frame->Samples<std::int16_t>(), std::array{-200 * 16, 240 * 16, 0}))
        << testing::PrintToString(BytesIn(frame));
}

TEST(Captures, ACaptureIsOneFrameThatLooksAndMeasuresLikeItsSource) {
    const CDispPtr<DicomImage> image = ImageOf({{.columns = 2, .rows = 1}, {10, 20, 30, 40}});
    CMessage& source = *image->Message();
    source.AddString(tag::RescaleIntercept, "5");
    source.AddString(tag::ShutterShape, "CIRCULAR");
    source.AddString(tag::PixelSpacing, "2\\1");
    image->State().frame = 2;

    // Frame 2 holds 30 and 40, and the intercept of 5 is added into the pixels. Rows are twice as
    // far apart as columns, so the one row is written twice and the spacing becomes square.
    const CDispPtr<DicomImage> capture = Derive(image, "Capture", false);
    EXPECT_THAT(PixelsOf(capture), ElementsAre(35, 45, 35, 45));
    EXPECT_EQ(Text(capture, tag::PixelSpacing), "1.000000\\1.000000");
    EXPECT_EQ(Text(capture, tag::PhotometricInterpretation), "MONOCHROME2");
    EXPECT_EQ(Text(capture, tag::SOPClassUID), uid::SecondaryCaptureImageStorage);
    EXPECT_EQ(Text(capture, tag::ConversionType), "WSD");
    EXPECT_EQ(capture->Message()->GetNumberOfFrames(), 1);
    // The rescale is already in the pixels; a copied intercept would add it a second time.
    EXPECT_FALSE(capture->Message()->Has(tag::RescaleIntercept) || capture->Message()->Has(tag::ShutterShape));
    EXPECT_EQ(capture->State().width, 256);
}

TEST(Captures, TheImageTypeBecomesDerived) {
    for (const auto& [before, after] : {std::pair{"ORIGINAL", "DERIVED"},
                                        {"ORIGINAL\\PRIMARY\\AXIAL", "DERIVED\\PRIMARY\\AXIAL"},
                                        {"DERIVED\\SECONDARY", "DERIVED\\SECONDARY"},
                                        {"", "DERIVED\\"}}) {
        const CDispPtr<DicomImage> image = ThreeByTwo();
        image->Message()->AddString(tag::ImageType, before);
        EXPECT_EQ(Text(Derive(image, "Capture", true), tag::ImageType), after);
    }
}

TEST(Captures, GreyAloneHasAWindowAndEveryCaptureAnOrientation) {
    const CDispPtr<DicomImage> grey = ThreeByTwo();
    const CDispPtr<DicomImage> colour = ImageOf({{.columns = 1, .rows = 1, .samples = 3}, {200, 100, 50}, "RGB"});
    const CDispPtr<DicomImage> oriented = ThreeByTwo();
    oriented->Message()->AddString(tag::PatientOrientation, "L\\P");
    const struct {
        CDispPtr<DicomImage> source;
        const char* photometric;
        bool window;
        const char* orientation;
    } cases[] = {
        {grey, "MONOCHROME2", true, ""},
        {colour, "RGB", false, ""},
        {oriented, "MONOCHROME2", true, "L\\P"},
    };
    for (const auto& [source, photometric, window, orientation] : cases) {
        SCOPED_TRACE(photometric);
        // The capture has to describe its own pixels: the display window is already applied, so 40
        // gives way to 128, and for colour both attributes go.
        source->Message()->AddString(tag::WindowCenter, "40");
        source->Message()->AddString(tag::WindowWidth, "400");
        const CDispPtr<DicomImage> capture = Derive(source, "Capture", true);
        EXPECT_EQ(Text(capture, tag::PhotometricInterpretation), photometric);
        EXPECT_EQ(capture->Message()->Has(tag::WindowCenter), window);
        EXPECT_EQ(capture->Message()->Has(tag::WindowWidth), window);
        EXPECT_EQ(Text(capture, tag::WindowCenter), window ? "128" : "");
        ASSERT_TRUE(capture->Message()->Has(tag::PatientOrientation));
        EXPECT_EQ(Text(capture, tag::PatientOrientation), orientation);
    }
}

TEST(Captures, WhatTheSourceLostIsLostToTheCapture) {
    // The ratios are kept as they are. A method is added for the present lossy data when the
    // ratios outnumber the methods: 76\10 with ISO_14495_1 gets ISO_10918_1 as its second. Without
    // a ratio, only the lossy flag is set.
    const struct {
        const char* sample;
        const char* lossy;
        const char* ratios;
        const char* methods;
        const char* capturedLossy;
        const char* capturedMethods;
    } cases[] = {
        // Held in JPEG Extended, as the sample is, with its ratio alone
        {"JPGExtended.dcm", "01", "76", "", "01", "ISO_10918_1"},
        {"JPGExtended.dcm", "", "", "", "01", ""},
        {"JPGExtended.dcm", "01", "76", "ISO_14495_1", "01", "ISO_14495_1"},
        {"JPGExtended.dcm", "01", "76\\10", "ISO_14495_1", "01", "ISO_14495_1\\ISO_10918_1"},
        // Held exactly, whatever came before
        {"SC_rgb_jpeg_gdcm.dcm", "01", "10", "", "01", ""},
        {"CT_small.dcm", "", "10", "", "", ""},
    };
    for (const auto& [sample, lossy, ratios, methods, capturedLossy, capturedMethods] : cases) {
        SCOPED_TRACE(std::string(sample) + " " + ratios + " " + methods);
        const SmartPtr<CMessage> source = ReadDataSetFile(SampleFile(sample));
        for (const auto& [tag, value] : {std::pair{tag::LossyImageCompression, lossy},
                                         {tag::LossyImageCompressionRatio, ratios},
                                         {tag::LossyImageCompressionMethod, methods}}) {
            if (*value) {
                source->AddString(tag, value);
            } else {
                source->RemoveAttribute(tag);
            }
        }
        const CDispPtr<DicomImage> capture = Derive(Make<DicomImage>(source), "Capture", true);
        EXPECT_EQ(Text(capture, tag::LossyImageCompression), capturedLossy);
        EXPECT_EQ(Text(capture, tag::LossyImageCompressionRatio), ratios);
        EXPECT_EQ(Text(capture, tag::LossyImageCompressionMethod), capturedMethods);
    }
}

COLORREF FirstPixelOf(const Value& picture) {
    OLE_HANDLE handle = 0;
    // The handle is lent by the picture, so the bitmap is selected for reading and not deleted
    // here.
    Check(Query<IPicture>(picture.Object())->get_Handle(&handle));
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    const SelectedObject selected(dc.get(), LongToHandle(static_cast<long>(handle)));
    return GetPixel(dc.get(), 0, 0);
}

TEST(Pictures, ALookupTableAppliesToItsOwnPictureOnly) {
    const Value image = Variant(ThreeByTwo());
    std::vector<long> inverse;
    for (long level = 255; level >= 0; --level) {
        // Multiplying by 257 spreads 0 to 255 over 0 to 65535. Entry 10 holds 245 * 257, so the
        // pixel 10 is shown as 245.
        inverse.push_back(level * 257);
    }
    EXPECT_EQ(FirstPixelOf(image.Call("PictureWithLUT", MakeArray<long>(inverse))), RGB(245, 245, 245));
    EXPECT_EQ(FirstPixelOf(image.Call("Picture")), RGB(10, 10, 10));
}

}  // namespace
}  // namespace halvane::test
