/*
 * Checks what a presentation state takes from an image's display, how the image looks while the
 * state is attached, and what returns to the display when the state is made current. Tests set up
 * the display, call WriteState and compare greys or samples with those from before. The image
 * counts up from 1, so a grey tells which pixel is shown and 0 is left to mean black. A second
 * fixture adds shutters, which come from the image unless a state is attached.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "image/fake_viewer.h"
#include "image/labels/dicom_labels.h"
#include "image/printer_image.h"
#include "image/render_to_bitmap.h"
#include "image/stage_image.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

// Sixteen by twelve gives samples from 1 to 192, which fit into eight bits.
constexpr int Columns = 16;
constexpr int Rows = 12;

// With both counted from 0, column x of row y gets y * 16 + x + 1, so column 2 of row 1 holds 19.
Numbers Ramp() {
    Numbers samples(Columns * Rows);
    std::iota(samples.begin(), samples.end(), 1);
    return samples;
}

Numbers GreysOf(const CDIB& bitmap) {
    const Canvas canvas = bitmap.GetCanvas({});
    Numbers greys;
    for (int y = 0; y < canvas.bounds.bottom; ++y) {
        for (int x = 0; x < canvas.bounds.right; ++x) {
            greys.push_back(*canvas.At({x, y}));
        }
    }
    return greys;
}

// Frames count from 1. The buffer is cut to the sample count, one byte each, so that no bytes
// behind the samples enter a comparison.
Numbers SamplesOf(CMessage& image) {
    const CPixelBufferPtr frame = image.GetFrame(1);
    const auto samples = frame->Bytes().first(image.GetFrameLayout().SampleCount());
    return {samples.begin(), samples.end()};
}

// The order is column, row, column, row, counted from 1 with the last pixel included, so the whole
// image is 1, 1, 16, 12.
Numbers CornersOf(const CMessage& state) {
    const SmartPtr<CMessage> item = state.GetSequenceItem(tag::DisplayedAreaSelectionSequence);
    Numbers corners;
    for (const Tag corner : {tag::DisplayedAreaTopLeftHandCorner, tag::DisplayedAreaBottomRightHandCorner}) {
        corners.push_back(item->GetAttribute(corner)->GetBinary<std::int32_t>(0));
        corners.push_back(item->GetAttribute(corner)->GetBinary<std::int32_t>(1));
    }
    return corners;
}

/// An image whose pixels count from 1 and are displayed as they are, in a cell of 12 by 8.
class PresentationState : public testing::Test {
protected:
    PresentationState() {
        viewer.display = Rect::At({30, 40}, {12, 8});
        message.AddString(tag::SOPInstanceUID, "1.2.3");
        display.level = 128;
        display.width = 256;
        // Replicate copies pixels without mixing them, so greys of a magnified cell can be
        // compared exactly.
        display.magnificationMode = FilterMode::Replicate;
    }

    // The reference relies on the image holding the state, so do not use it after detaching the
    // state, writing a new one or calling PresentationStateToCurrent.
    CMessage& WriteState() {
        host.Call("CurrentToPresentationState", true);
        return *display.presentation;
    }

    // At zoom 2 the cell of 12 by 8 shows 6 by 4 image pixels. The scroll is in screen pixels, so
    // (6, 4) skips 3 columns and 2 rows.
    void Magnify(long scrollX, long scrollY) {
        display.stretchToFit = false;
        display.zoom = 2;
        display.scrollX = scrollX;
        display.scrollY = scrollY;
    }

    void Orient(int orientation) {
        display.flipState = static_cast<DicomImageFlipState>(orientation % 4);
        display.rotateState = static_cast<DicomImageRotateState>(orientation / 4);
    }

    Numbers Cell() { return GreysOf(RenderToBitmap(*image, {.zoom = 0, .wholeImage = false, .inViewer = true})); }
    Numbers Exported() { return GreysOf(RenderToBitmap(*image)); }

    template <class... Arguments>
    SmartPtr<CMessage> Derive(const char* method, const Arguments&... arguments) {
        return DataSetArgument(host.Call(method, arguments...).Object())->Message();
    }

    // The order of these members matters: the image is added to the viewer, and message, display
    // and host are all taken from the image.
    FakeViewer viewer;
    const CDispPtr<DicomImage> image =
        viewer.images->AddMessage(StageImage({.columns = Columns, .rows = Rows}, Ramp()).message);
    CMessage& message = *image->Message();
    DisplayState& display = image->State();
    const Value host{image};
};

TEST_F(PresentationState, ThePropertyHoldsTheVeryDataSetAndRefusesAnythingElse) {
    EXPECT_FALSE(host.Get("PresentationState").Object());
    const Value state{Make<DicomDataSet>()};
    host.Put("PresentationState", state);
    EXPECT_EQ(ErrorOf([&] { host.Put("PresentationState", Make<DicomLabel>()); }), Error::InvalidObjectType);
    EXPECT_EQ(host.Get("PresentationState").Object(), state.Object());
    // The pointers are equal, so a clone shares the state and does not copy it.
    EXPECT_EQ(image->Clone()->GetPresentationState(), image->GetPresentationState());

    host.Put("PresentationState", CDispPtr<DicomDataSet>());
    EXPECT_FALSE(display.presentation);
}

TEST_F(PresentationState, ACellLooksTheSameUnderItsStateAndAfterItInEveryOrientation) {
    for (int orientation = 0; orientation < 16; ++orientation) {
        SCOPED_TRACE(orientation);
        Orient(orientation);
        Magnify(6, 4);
        display.level = 100;
        display.width = 150;
        const Numbers before = Cell();

        const Numbers corners = CornersOf(WriteState());
        EXPECT_EQ(CornersOf(WriteState()), corners) << "written under the first state";
        // Spoils the display's own settings, so that the next picture has to get them from the
        // state.
        Orient(0);
        display.scrollX = display.scrollY = display.level = 0;
        display.zoom = 1;
        EXPECT_EQ(Cell(), before);

        host.Call("PresentationStateToCurrent");
        EXPECT_FALSE(image->GetPresentationState());
        EXPECT_EQ(Cell(), before);
    }
}

TEST_F(PresentationState, TheDisplayedAreaIsInStoredPixelsAndNeverEmpty) {
    Orient(1);
    EXPECT_THAT(CornersOf(WriteState()), ElementsAre(1, 1, Columns, Rows));
    // An attached state would supply the area itself, so it has to go before the display's new
    // settings can count.
    image->SetPresentationState(nullptr);
    Magnify(6, 4);
    // The scroll skips 3 columns, which leaves columns 4 to 9 of the mirrored image in view.
    // Mirrored back in 16 columns, these are 17 - 9 = 8 to 17 - 4 = 13.
    EXPECT_THAT(CornersOf(WriteState()), ElementsAre(8, 3, 13, 6));
    image->SetPresentationState(nullptr);
    Magnify(1000, 0);
    // A scroll of 1000 is 500 image pixels, far past the 16 columns. With nothing in view, the
    // whole image is written.
    EXPECT_THAT(CornersOf(WriteState()), ElementsAre(1, 1, Columns, Rows));
}

TEST_F(PresentationState, InversionSurvivesTheRoundTripInBothPhotometricInterpretations) {
    // A negative width inverts the picture, and so does MONOCHROME1, where the lowest value is
    // white. Both together cancel out to IDENTITY.
    const std::tuple<const char*, long, const char*> cases[] = {{"MONOCHROME2", 90, "IDENTITY"},
                                                                {"MONOCHROME2", -90, "INVERSE"},
                                                                {"MONOCHROME1", 90, "INVERSE"},
                                                                {"MONOCHROME1", -90, "IDENTITY"}};
    for (const auto& [photometric, width, shape] : cases) {
        message.AddString(tag::PhotometricInterpretation, photometric);
        display.width = width;
        EXPECT_EQ(WriteState().GetString(tag::PresentationLUTShape), shape);
        host.Call("PresentationStateToCurrent");
        EXPECT_EQ(display.width, width);
    }
}

TEST_F(PresentationState, ItCarriesTheCharacterSetAWholeRescaleAndOnlyVisibleOverlays) {
    message.AddString(tag::SpecificCharacterSet, "ISO_IR 144");
    // The image has no slope, so the state must supply the 1 itself.
    message.AddString(tag::RescaleIntercept, "-1024");
    message.AddUS({0x6000, 0x0100}, 1);
    message.AddUS({0x6002, 0x0100}, 1);
    // Index 1 is group 6002. Overlay 0 still names a layer in the state, but only the visible
    // overlay gets an item in the layer sequence.
    display.overlays[1].visible = true;

    const CMessage& state = WriteState();
    EXPECT_EQ(state.GetString(tag::SpecificCharacterSet), "ISO_IR 144");
    EXPECT_EQ(state.GetString(tag::RescaleIntercept), "-1024");
    EXPECT_EQ(state.GetAttribute(tag::RescaleSlope)->GetValueDouble(1), 1);
    EXPECT_EQ(state.GetString(tag::OverlayActivationLayer), "OVERLAY0");
    ASSERT_EQ(state.GetSequenceItems(tag::GraphicLayerSequence).size(), 1U);
    EXPECT_EQ(state.GetSequenceItem(tag::GraphicLayerSequence)->GetString(tag::GraphicLayer), "OVERLAY1");
}

TEST_F(PresentationState, AlignmentsComeBackAsTheyWere) {
    Orient(4);
    for (const bool tied : {true, false}) {
        const auto label = Make<DicomLabel>();
        label->State() = {.imageTied = tied, .width = 8, .height = 8, .text = L"x"};
        image->Labels().AddLabel(label);
    }
    WriteState();
    // Leaves the state as the only source of the two labels expected below.
    image->Labels().Clear();
    // Given back as any state is, whose labels the image does not have.
    host.Put("PresentationState", host.Get("PresentationState"));
    host.Call("PresentationStateToCurrent");

    ASSERT_EQ(image->Labels().Snapshot().size(), 2U);
    for (const CDispPtr<DicomLabel>& label : image->Labels().Snapshot()) {
        EXPECT_EQ(label->State().alignment, LabelAlignment::Left);
    }
}

TEST_F(PresentationState, AnEditOfTheAttachedStateShowsAtTheNextRender) {
    const CMessage& state = WriteState();
    const auto firstPixel = [&] { return SamplesOf(*MakePrinterImage(*image, {})->Message()).front(); };
    EXPECT_EQ(firstPixel(), 1);
    // Lowering the centre from 128 to 28 at a width of 256 raises greys by 100, so the first
    // sample of 1 comes out as 101.
    state.GetSequenceItem(tag::SoftcopyVOILUTSequence)->AddInteger(tag::WindowCenter, 28);
    EXPECT_EQ(firstPixel(), 101);
}

TEST_F(PresentationState, DerivedImagesShowTheDisplayedAreaButASubImageHasEveryStoredPixel) {
    for (const int orientation : {0, 3, 4, 13}) {
        SCOPED_TRACE(orientation);
        image->SetPresentationState(nullptr);
        Orient(orientation);
        Magnify(6, 4);
        // Taken without a state, as the measure for the same call under one.
        const Numbers stored = SamplesOf(*Derive("SubImage", 0, 0, 0, 0, 1, 1));
        const Numbers cell = Cell();
        CMessage& state = WriteState();
        const Numbers area = Exported();
        // The area has one grey per image pixel where the cell repeats each one twice in both
        // directions, so their corners must agree.
        ASSERT_EQ(area.size(), 6U * 4);
        EXPECT_EQ(area.front(), cell.front());
        EXPECT_EQ(area.back(), cell.back());

        EXPECT_EQ(SamplesOf(*Derive("SubImage", 0, 0, 0, 0, 1, 1)), stored);
        for (const bool wholeImage : {true, false}) {
            EXPECT_EQ(GreysOf(RenderToBitmap(*Make<DicomImage>(Derive("Capture", wholeImage)))), cell);
        }
        // A printer is told the aspect, and gets the pixels as they are.
        state.GetSequenceItem(tag::DisplayedAreaSelectionSequence)
            ->AddString(tag::PresentationPixelAspectRatio, "2\\1");
        EXPECT_EQ(SamplesOf(*Derive("PrinterImage", 8, 1, true, 5, 1, 2, 1, 2)), area);
    }
}

TEST_F(PresentationState, AnIconFillsItsSquareWithTheDisplayedArea) {
    Orient(4);
    Magnify(6, 4);
    WriteState();
    const Numbers area = Exported();
    const Value records = Value(Make<DicomDataSet>()).Call("AddToDirectory", host, "A", "1.2.840.10008.1.2", 12);
    const SmartPtr<CMessage> icon =
        DataSetArgument(records.Items().back().Object())->Message()->GetSequenceItem(tag::IconImageSequence);

    ASSERT_EQ((Size{icon->GetColumns(), icon->GetRows()}), (Size{12, 12}));
    const Numbers samples = SamplesOf(*icon);
    EXPECT_EQ(samples.front(), 0);
    // The area of 6 by 4 grows to 12 by 8 and is centred in the square, with two black rows above
    // and below. Row 2 is thus the first with pixels, and its column 1 still shows the first of
    // them.
    EXPECT_EQ(samples[2 * 12 + 1], area.front());
    EXPECT_EQ(samples.back(), 0);
}

class Shutters : public PresentationState {
protected:
    // Edges count from 1, and the left and upper ones are covered themselves while the right and
    // lower ones stay visible. The numbers therefore equal a rectangle counted from 0 whose right
    // and bottom are exclusive: 2 to 8 leaves six columns.
    static void SetRectangle(CMessage& source, const Rect& edges) {
        source.AddInteger(tag::ShutterLeftVerticalEdge, edges.left);
        source.AddInteger(tag::ShutterUpperHorizontalEdge, edges.top);
        source.AddInteger(tag::ShutterRightVerticalEdge, edges.right);
        source.AddInteger(tag::ShutterLowerHorizontalEdge, edges.bottom);
    }

    /// The box around the pixels that are not black, and their number.
    std::pair<Rect, int> Opening(const Numbers& greys) const {
        // The width is that of the displayed image at zoom 1, so the greys must come from Exported
        // and not from Cell.
        const int width = GetDisplayedSize(image->View(), {.zoom = 1}).width;
        std::pair<Rect, int> opening;
        for (int i = 0; i < std::ssize(greys); ++i) {
            if (greys[i] != 0) {
                opening = {opening.first.Union(Rect::At({i % width, i / width}, {1, 1})), opening.second + 1};
            }
        }
        return opening;
    }
};

TEST_F(Shutters, OnlyWhatLiesInsideEveryShapeStaysVisible) {
    SetRectangle(message, {2, 1, 8, 6});
    message.AddString(tag::CenterOfCircularShutter, "6\\8");
    // A circle of radius 4 around the corner point (8, 6) holds 13 pixel centres in each quarter,
    // 52 in all, and the rectangle leaves just one quarter. The triangle has legs of 8 and 4,
    // hence 16 pixels. An odd count of vertex numbers or a radius of 0 hides everything, while a
    // shape without any values is ignored. In the last case, distances exceed 32 bits and must not
    // overflow.
    const std::tuple<const char*, const char*, const char*, Rect, int> cases[] = {
        {"RECTANGULAR", "", "", {2, 1, 8, 6}, 30},
        {"CIRCULAR", "4", "", {4, 2, 12, 10}, 52},
        {R"(RECTANGULAR\CIRCULAR)", "4", "", {4, 2, 8, 6}, 13},
        {"POLYGONAL", "", R"(1\2\1\10\5\2)", {2, 1, 9, 5}, 16},
        {"POLYGONAL", "", R"(1\2\1\10\5)", {}, 0},
        {"CIRCULAR", "0", "", {}, 0},
        {R"(CIRCULAR\POLYGONAL\BITMAP)", "", "", {0, 0, Columns, Rows}, Columns * Rows},
        {R"(CIRCULAR\POLYGONAL)", "2147483647", R"(-2000000000\-2000000000\-2000000000\2000000000\2000000000\0)",
         Rect{0, 0, Columns, Rows}, Columns * Rows},
    };
    for (const auto& [shape, radius, vertices, box, count] : cases) {
        message.AddString(tag::ShutterShape, shape);
        message.AddString(tag::RadiusOfCircularShutter, radius);
        message.AddString(tag::VerticesOfThePolygonalShutter, vertices);
        EXPECT_EQ(Opening(Exported()), std::pair(box, count)) << shape << ' ' << radius << ' ' << vertices;
    }
}

TEST_F(Shutters, TheyTurnWithTheImageAlsoInAPrinterImage) {
    message.AddString(tag::ShutterShape, "RECTANGULAR");
    SetRectangle(message, {2, 1, 8, 6});
    display.rotateState = DicomImageRotateState::Right;
    // A turn to the right maps x to 12 - y and y to x, so rows 1 to 6 become columns 6 to 11.
    EXPECT_EQ(Opening(Exported()).first, (Rect{6, 2, 11, 8}));
    EXPECT_EQ(SamplesOf(*Derive("PrinterImage", 8, 1, true, 1, 0, 0, 0, 0)), Exported());
}

TEST_F(Shutters, ThoseOfAStateReplaceTheImagesOwnAndHaveItsGrey) {
    message.AddString(tag::ShutterShape, "RECTANGULAR");
    SetRectangle(message, {2, 1, 8, 6});
    CMessage& state = WriteState();
    // The state has no shutter yet, but it already sets aside the image's own, so every pixel
    // shows.
    EXPECT_EQ(Exported(), Ramp());

    state.AddString(tag::ShutterShape, "RECTANGULAR");
    // An eight-bit picture gets the upper byte of this 16-bit grey, C8.
    state.AddUS(tag::ShutterPresentationValue, 0xC8FF);
    SetRectangle(state, {0, 0, 1, 1});
    Numbers expected(Columns * Rows, 0xC8);
    expected.front() = 1;
    EXPECT_EQ(GreysOf(RenderToBitmap(*image, {.format = OutputFormat::Grey8})), expected);
}

}  // namespace
}  // namespace halvane::test
