/*
 * Checks that labels on an image survive being written to a presentation state and read back, and
 * that hand-built states are turned into labels too. The fixture keeps one data set and wraps it
 * in a fresh image when a test needs one without labels. Tests add labels, let the image turn its
 * display into a state, then load that state or render under it. Shapes that went through a file
 * may stray by a few pixels, while a state still attached to the image it was made from must
 * reproduce the picture exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>
#include <set>

#include "data/sources.h"
#include "image/fake_viewer.h"
#include "image/presentation/annotation_reader.h"
#include "image/presentation/graphic_layer.h"
#include "image/render_to_bitmap.h"
#include "image/stage_image.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;
using Floats = std::vector<float>;
using Ink = std::set<std::pair<int, int>>;

// The unit of a label's geometry: image pixels, screen pixels of the cell, or thousandths of the
// cell's width and height.
enum class Space { Image, Cell, Thousandths };

class Annotations : public testing::Test, public FakeViewer {
protected:
    Annotations() {
        // The image of 120 by 100 fills this cell at exactly two screen pixels per image pixel,
        // and tolerances and expected coordinates below count on that factor.
        display = {0, 0, 240, 200};
        message->AddString(tag::SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
        message->AddString(tag::SOPInstanceUID, "1.2.3.4");
        message->AddString(tag::SeriesInstanceUID, "1.2.3.5");
        message->AddString(tag::StudyInstanceUID, "1.2.3.6");
        message->AddString(tag::PatientName, "Doe^Jane");
        message->AddString(tag::PixelSpacing, "0.5\\0.5");
        message->AddString(tag::ImageOrientationPatient, R"(1\0\0\0\1\0)");
        ShowAnew();
    }

    /// The same pixels, without labels or orientation.
    void ShowAnew() {
        // Labels, orientation and an attached state go with the old image, but the new one wraps
        // the same message, so changes a test made to the data set outlive this call.
        images->Clear();
        image = images->AddMessage(message);
        image->State().level = 128;
        image->State().width = 256;
    }

    CDispPtr<DicomLabel> Add(Label state) {
        auto label = Make<DicomLabel>();
        label->State() = std::move(state);
        image->Labels().AddLabel(label);
        return label;
    }

    // Goes through a file, so that tests see what was really encoded. The state also stays
    // attached to the image: to make another one afresh from the display, detach it first or call
    // ShowAnew.
    SmartPtr<CMessage> Saved(bool usePrivate = true) {
        const Value host{Variant(image)};
        host.Call("CurrentToPresentationState", usePrivate);
        host.Get("PresentationState").Call("WriteFile", file.wstring(), true);
        return ReadDataSetFile(file.wstring());
    }

    // Fills a collection of its own, so labels still on the image do not mix with those of the
    // state. The state stays attached afterwards, which the check of NeedsColourOutput below
    // relies on.
    std::vector<CDispPtr<DicomLabel>> Loaded(const SmartPtr<CMessage>& state) {
        image->State().presentation = state;
        const auto labels = Make<DicomLabels>();
        LoadPresentationAnnotations(*image, *labels);
        return labels->Snapshot();
    }

    // The set is ordered by column and then row, as the range search in Strays needs. Rows count
    // as the bitmap stores them, which is enough for comparing one ink with another.
    Ink Drawn() {
        const CDIB bitmap = RenderToBitmap(*image, {.zoom = 0, .wholeImage = false, .inViewer = true});
        const std::vector<std::uint8_t> bytes = bitmap.ToPackedDIB(false);
        const int width = bitmap.Extent().width;
        Ink ink;
        for (int pixel = 0; pixel < width * bitmap.Extent().height; ++pixel) {
            // Of a pixel's three bytes the second is green, which is 200 in the colour of Sample
            // and 0 in the black image. Indexing by 3 * pixel allows for no row padding, so the
            // width must be a multiple of four: 240 pixels take 720 bytes and need none.
            if (bytes[sizeof(BITMAPINFOHEADER) + 3 * pixel + 1] > 100) {
                ink.emplace(pixel % width, pixel / width);
            }
        }
        return ink;
    }

    /// The whole picture, in bytes.
    std::vector<std::uint8_t> Shown() const {
        return RenderToBitmap(*image, {.zoom = 0, .wholeImage = false, .inViewer = true}).ToPackedDIB(false);
    }

    const SmartPtr<CMessage> message = StageImage({.columns = 120, .rows = 100}, Numbers(120 * 100)).message;
    CDispPtr<DicomImage> image;
    const TempFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    const std::filesystem::path file = folder / "state.dcm";
};

// Fills box, points and text whatever the type. A left of 20 becomes 40 in Cell, the same place at
// zoom 2, and 200 in Thousandths, which is 48 of the cell's 240 pixels. Cell sets neither
// imageTied nor scaleWithCell.
Label Sample(LabelType type, Space space) {
    const int scale = space == Space::Image ? 1 : space == Space::Cell ? 2 : 10;
    const auto scaled = [scale](int value) { return static_cast<float>(value * scale); };
    const auto at = [scale](int x, int y) { return Point{x * scale, y * scale}; };
    std::vector<Point> points{at(20, 20), at(70, 30), at(50, 80)};
    if (type == LabelType::Bitmap && space == Space::Thousandths) {
        points.push_back({504, 504});  // the others cover no whole pixel of the screen
    }
    return {.type = type,
            .imageTied = space == Space::Image,
            .scaleWithCell = space == Space::Thousandths,
            .left = scaled(20),
            .top = scaled(30),
            .width = scaled(58),
            .height = scaled(type == LabelType::Ruler ? 6 : 36),
            .angle = space != Space::Thousandths ? 30.0F : 0.0F,
            .points = points,
            .text = L"Left",
            .alignment = LabelAlignment::Right,
            .scaleFontSize = false,
            .foreColour = {RGB(255, 200, 0)},
            .lineWidth = 1};
}

/// The pixels of one picture that have none of the other within reach.
int Strays(const Ink& ink, const Ink& other, int reach) {
    // Searches each column from x - reach to x + reach as one range of the set, so the reach is a
    // square: with 2, (12, 12) is near (10, 10). An empty ink has no strays, but every pixel
    // strays from an empty other, so callers compare in both directions.
    return static_cast<int>(std::ranges::count_if(ink, [&](const auto& pixel) {
        for (int x = pixel.first - reach; x <= pixel.first + reach; ++x) {
            if (other.lower_bound({x, pixel.second - reach}) != other.upper_bound({x, pixel.second + reach})) {
                return false;
            }
        }
        return true;
    }));
}

Floats FloatsOf(const CMessage& item, Tag tag) {
    const SmartPtr<CDataElement> element = item.GetAttribute(tag);
    Floats values;
    for (std::size_t index = 0; index < element->CountOf<float>(); ++index) {
        values.push_back(element->GetBinary<float>(index));
    }
    return values;
}

// The index picks the annotation item and counts from 1, so it equals the label's position as long
// as each label before it gives one item.
SmartPtr<CMessage> ObjectOf(const CMessage& state, long index, Tag sequence = tag::GraphicObjectSequence) {
    return state.GetSequenceItem(tag::GraphicAnnotationSequence, index)->GetSequenceItem(sequence);
}

/// The bytes in which two pictures of the same size differ.
long Differences(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& other) {
    // The largest long makes an expectation of 0 fail, and returning here keeps the loop below
    // from reading past the end of a shorter picture.
    if (picture.size() != other.size()) {
        return std::numeric_limits<long>::max();
    }
    // With not_equal_to in place of the product, each position adds 1 if the bytes differ and 0 if
    // they are equal.
    return std::inner_product(picture.begin(), picture.end(), other.begin(), 0L, std::plus<>(), std::not_equal_to<>());
}

class AnnotationsOfType : public Annotations, public testing::WithParamInterface<LabelType> {};

TEST_P(AnnotationsOfType, LookTheSameFromASavedStateInEveryOrientation) {
    // Computed points are cut to whole image pixels, of two screen pixels each, and an ellipse's axes are cut again.
    const bool cut = GetParam() == LabelType::Rectangle || GetParam() == LabelType::Ruler;
    // In screen pixels, so even the smallest reach of 2 forgives a shift by one whole image pixel.
    const int reach = GetParam() == LabelType::Ellipse ? 4 : cut ? 3 : 2;
    for (const Space space : {Space::Image, Space::Cell, Space::Thousandths}) {
        // The remainder by 4 is the flip and the quotient the rotation, so 13 means flip 1 with
        // rotation 3.
        for (short orientation = 0; orientation < 16; ++orientation) {
            SCOPED_TRACE(
                Format("space %i, flip %i, rotation %i", static_cast<int>(space), orientation % 4, orientation / 4));
            ShowAnew();
            image->State().flipState = static_cast<DicomImageFlipState>(orientation % 4);
            image->State().rotateState = static_cast<DicomImageRotateState>(orientation / 4);
            Add(Sample(GetParam(), space));
            const Ink before = Drawn();
            const SmartPtr<CMessage> state = Saved();

            // Removes the label and the orientation from the image, so the next picture can get
            // them only from the state.
            ShowAnew();
            image->State().presentation = state;
            const Ink applied = Drawn();
            Value(Variant(image)).Call("PresentationStateToCurrent");
            const Ink adopted = Drawn();

            // Three empty inks would pass both checks below.
            EXPECT_FALSE(before.empty());
            EXPECT_EQ(Strays(before, applied, reach) + Strays(applied, before, reach), 0);
            EXPECT_EQ(Strays(before, adopted, reach) + Strays(adopted, before, reach), 0);
        }
    }
}

// Arc is not among them because a saved state gets no item for it, as a later test checks.
INSTANTIATE_TEST_SUITE_P(Stored, AnnotationsOfType,
                         testing::Values(LabelType::Text, LabelType::Ellipse, LabelType::Rectangle, LabelType::Line,
                                         LabelType::PolyLine, LabelType::Polygon, LabelType::Bitmap, LabelType::Special,
                                         LabelType::Interpolated, LabelType::Arrow, LabelType::Ruler));

TEST_F(Annotations, AStateMadeFromTheDisplayShowsItAsItWasInEveryOrientation) {
    for (short orientation = 0; orientation < 16; ++orientation) {
        SCOPED_TRACE(Format("flip %i, rotation %i", orientation % 4, orientation / 4));
        ShowAnew();
        image->State().flipState = static_cast<DicomImageFlipState>(orientation % 4);
        image->State().rotateState = static_cast<DicomImageRotateState>(orientation / 4);
        // Taken after the orientation is set but before the labels are added, so that these are
        // the only difference from the labelled picture.
        const std::vector<std::uint8_t> unlabelled = Shown();
        Add(Sample(LabelType::Rectangle, Space::Image));
        Add(Sample(LabelType::Ruler, Space::Cell));
        Add(Sample(LabelType::Ellipse, Space::Thousandths));
        Add({.imageTied = true,
             .left = 60,
             .top = 50,
             .width = 50,
             .height = 40,
             .text = L"Tied",
             .alignment = LabelAlignment::BottomRight});
        Add({.imageTied = true,
             .left = 5,
             .top = 60,
             .width = 50,
             .height = 30,
             .text = L"Turns",
             .rotateTextWithImage = true});
        Add({.left = 120, .top = 10, .width = 100, .height = 30, .text = L"Cell", .alignment = LabelAlignment::Right});
        Add({.type = LabelType::Special, .left = 0, .top = 80, .width = 40, .height = 30, .text = L"left"});
        const std::vector<std::uint8_t> labelled = Shown();
        const Value host{Variant(image)};

        host.Call("CurrentToPresentationState", true);
        // The image still has its own labels here as well as the state, so any label drawn twice
        // in different places would show.
        EXPECT_EQ(Differences(Shown(), labelled), 0);
        host.Put("ShowLabels", false);
        EXPECT_EQ(Differences(Shown(), unlabelled), 0);
        host.Put("ShowLabels", true);
        host.Call("PresentationStateToCurrent");
        // Seven were added above: going back to the display neither loses nor doubles a label.
        EXPECT_EQ(image->Labels().Items().GetSize(), 7);
        EXPECT_EQ(Differences(Shown(), labelled), 0);
    }
}

TEST_F(Annotations, ShowLabelsHidesThoseOfAStateAsWell) {
    const std::vector<std::uint8_t> unlabelled = Shown();
    Add(Sample(LabelType::Rectangle, Space::Image));
    Add(Sample(LabelType::Text, Space::Cell));
    const SmartPtr<CMessage> state = Saved();
    ShowAnew();
    const Value host{Variant(image)};
    host.Put("PresentationState", Make<DicomDataSet>(state));
    // Makes sure that the state's labels are drawn at all, without which the hidden picture would
    // match for no reason.
    EXPECT_GT(Differences(Shown(), unlabelled), 0);
    host.Put("ShowLabels", false);
    EXPECT_EQ(Differences(Shown(), unlabelled), 0);
}

TEST_F(Annotations, APeerAcceptsAStateWithEveryTypeAndWithLabelsThatShowNothing) {
    // Runs over the numeric values from 0 to that of Ruler, so a type numbered above it would not
    // be covered.
    for (short type = 0; type <= static_cast<short>(LabelType::Ruler); ++type) {
        for (const Space space : {Space::Image, Space::Cell, Space::Thousandths}) {
            Add(Sample(static_cast<LabelType>(type), space));
        }
        Add({.type = static_cast<LabelType>(type)});
    }
    for (const bool usePrivate : {false, true}) {
        // Detached so that the second state is made from the labels and the new rotation, not
        // under the first state.
        image->State().presentation = nullptr;
        image->State().rotateState = usePrivate ? DicomImageRotateState::Left : DicomImageRotateState::Normal;
        Saved(usePrivate);
        EXPECT_THAT(RunPeer({"dcmpschk", file}).output, testing::HasSubstr("Test passed"));
    }
}

TEST_F(Annotations, ShapesAreWrittenInTheStandardsTerms) {
    Add({.type = LabelType::Rectangle, .imageTied = true, .left = 10, .top = 20, .width = 100, .height = 50});
    Add({.type = LabelType::Ellipse, .imageTied = true, .left = 10, .top = 20, .width = 40, .height = 40});
    // Centred on (120, 100). Turned by 90 degrees, its long axis runs from (120, 60) to (120,
    // 140), which is 0.3 to 0.7 of the cell's height of 200.
    Add({.type = LabelType::Ellipse, .left = 80, .top = 80, .width = 80, .height = 40, .angle = 90});
    Add({.scaleWithCell = true, .left = 100, .top = 100, .width = 200, .height = 50, .text = L"a"});
    const SmartPtr<CMessage> state = Saved(false);

    // A rectangle is written as a closed polyline, so its first corner comes again at the end.
    EXPECT_THAT(FloatsOf(*ObjectOf(*state, 1), tag::GraphicData),
                ElementsAre(10, 20, 110, 20, 110, 70, 10, 70, 10, 20));
    EXPECT_EQ(ObjectOf(*state, 2)->GetString(tag::GraphicType), "CIRCLE");
    // A box of 40 by 40 at (10, 20) has its centre at (30, 40); the second point lies on the rim,
    // 20 to the left.
    EXPECT_THAT(FloatsOf(*ObjectOf(*state, 2), tag::GraphicData), ElementsAre(30, 40, 10, 40));
    // Turned in the cell's pixels, and only then divided by 240 and 200.
    EXPECT_THAT(FloatsOf(*ObjectOf(*state, 3), tag::GraphicData),
                Pointwise(FloatNear(1e-5F), Floats{0.5, 0.3, 0.5, 0.7, 100 / 240.0, 0.5, 140 / 240.0, 0.5}));
    const SmartPtr<CMessage> text = ObjectOf(*state, 4, tag::TextObjectSequence);
    EXPECT_EQ(text->GetString(tag::BoundingBoxAnnotationUnits), "DISPLAY");
    // In thousandths the right edge is 100 + 200 and the bottom 100 + 50, written as fractions of
    // the display.
    EXPECT_THAT(FloatsOf(*text, tag::BoundingBoxBottomRightHandCorner), ElementsAre(0.3F, 0.15F));
    EXPECT_FALSE(text->GetNextElement({0x6E15, 0}));
}

TEST_F(Annotations, WhatIsNotWrittenGetsNoLayerButKeepsItsNumber) {
    Add(Sample(LabelType::Arc, Space::Image));
    Add({.type = LabelType::Line, .visible = false, .width = 5});
    Add({.type = LabelType::Polygon});
    Add({.type = LabelType::Line, .width = std::numeric_limits<float>::infinity()});
    Add(Sample(LabelType::Bitmap, Space::Image));
    const SmartPtr<CMessage> state = Saved();

    // Only the bitmap is written, with as many items as it has points, and all of them share one
    // layer.
    EXPECT_EQ(state->GetSequenceItems(tag::GraphicAnnotationSequence).size(), 3U);
    const std::vector<GraphicLayer> layers = GetGraphicLayers(*state);
    ASSERT_EQ(layers.size(), 1U);
    // The number is the label's position among all five, so labels that are skipped leave gaps.
    EXPECT_EQ(layers[0].name, "LAYER5");
    EXPECT_EQ(layers[0].colour, RGB(255, 200, 0));
}

TEST_F(Annotations, AStateWhoseLabelsGiveNoItemHasNeitherSequence) {
    // What counts is whether a label has something to draw: a bitmap needs points, and a Special
    // marker needs a text that names an edge, such as the one from Sample.
    const struct {
        const char* name;
        std::vector<Label> labels;
        bool shown;
    } cases[] = {
        {"no label", {}, false},
        {"an arc", {Sample(LabelType::Arc, Space::Image)}, false},
        {"a bitmap without pixels", {{.type = LabelType::Bitmap, .width = 5, .height = 5}}, false},
        {"a marker of no edge", {{.type = LabelType::Special, .width = 50, .height = 20}}, false},
        {"a bitmap with pixels", {Sample(LabelType::Bitmap, Space::Image)}, true},
        {"a marker of an edge", {Sample(LabelType::Special, Space::Cell)}, true},
    };
    for (const auto& [name, labels, shown] : cases) {
        SCOPED_TRACE(name);
        ShowAnew();
        for (const Label& label : labels) {
            Add(label);
        }
        const SmartPtr<CMessage> state = Saved();
        EXPECT_EQ(state->Has(tag::GraphicAnnotationSequence), shown);
        EXPECT_EQ(state->Has(tag::GraphicLayerSequence), shown);
        EXPECT_EQ(Loaded(state).empty(), !shown);
    }
}

TEST_F(Annotations, ThePrivateBlockBringsBackTypeStyleAndExactGeometry) {
    // The arrow runs back from 70 to 20. Normalising the box would lose the negative width and
    // with it the direction.
    Add({.type = LabelType::Arrow, .imageTied = true, .left = 70, .top = 9, .width = -50, .lineStyle = PS_DOT});
    Add({.type = LabelType::Ruler, .left = 40, .top = 60, .width = 100, .height = 10});
    // The label is already in the image when the properties below are put, and they must still
    // reach the state. Its text starts with a space that must not be trimmed.
    const Value text{Variant(Add({.left = 110, .top = 7, .width = 33, .height = 21, .text = L" a", .autoSize = true}))};
    text.Put("FontName", "Liberation Mono");
    text.Put("FontSize", 14);
    text.Put("Tag", 42);

    const auto labels = Loaded(Saved());
    ASSERT_EQ(labels.size(), 3U);
    EXPECT_EQ(labels[0]->State().type, LabelType::Arrow);
    EXPECT_EQ(labels[0]->State().width, -50);
    EXPECT_EQ(labels[0]->State().lineStyle, PS_DOT);
    EXPECT_EQ(labels[1]->State().type, LabelType::Ruler);
    // The ruler was given in cell pixels but comes back in pixels of the image.
    EXPECT_TRUE(labels[1]->State().imageTied);
    EXPECT_NEAR(labels[1]->State().width, 50, 1);  // the zoom is 2

    const Label& box = labels[2]->State();
    EXPECT_THAT((Floats{box.left, box.top, box.width, box.height}), ElementsAre(110, 7, 33, 21));
    EXPECT_TRUE(box.autoSize && !box.scaleWithCell && !box.rotateTextWithImage);
    const Value read{Variant(labels[2])};
    EXPECT_EQ(read.Get("Text").Text(), " a");
    EXPECT_EQ(read.Get("FontName").Text(), "Liberation Mono");
    EXPECT_EQ(read.Get("FontSize").Long(), 14);
    EXPECT_EQ(read.Get("Tag").Text(), "42");
}

TEST_F(Annotations, TextKeepsTheImagesCharacterSetUnlessThatCannotHoldIt) {
    // The byte FC is a u with two dots in ISO_IR 100, and C3 BC is the same letter in UTF-8, which
    // is ISO_IR 192. If the image's set can hold the label's text, the name keeps its byte;
    // otherwise the state changes to UTF-8 and the name is converted along. An image that names no
    // set changes as soon as the text goes beyond ASCII.
    const struct {
        const char* imageSet;
        const wchar_t* text;
        const char* stateSet;
        const char* name;
    } cases[] = {
        {"ISO_IR 100", L"5 \u00B5m", "ISO_IR 100", "M\xFCller"},
        {"ISO_IR 144", L"\u0416", "ISO_IR 144", "M\xFCller"},
        {"ISO_IR 100", L"\u0416\u0101", "ISO_IR 192", "M\xC3\xBCller"},
        {"", L"5 \u00B5m", "ISO_IR 192", "M\xC3\xBCller"},
    };
    message->AddString(tag::PatientName, "M\xFCller");
    for (const auto& [imageSet, text, stateSet, name] : cases) {
        ShowAnew();
        message->AddString(tag::SpecificCharacterSet, imageSet);
        Add({.text = text});
        const SmartPtr<CMessage> state = Saved();
        EXPECT_EQ(state->GetString(tag::SpecificCharacterSet), stateSet);
        EXPECT_EQ(state->GetString(tag::PatientName), name);
        EXPECT_EQ(Loaded(state).at(0)->State().text, text);
    }
}

// States of other writers

SmartPtr<CMessage> Graphic(const char* type, const Floats& data) {
    auto item = Make<CMessage>();
    item->AddString(tag::GraphicAnnotationUnits, "PIXEL");
    item->AddString(tag::GraphicType, type);
    item->AddBinary<float>(tag::GraphicData, data);
    return item;
}

// The layer is named in small letters here and in capitals below, so finding its colour takes a
// comparison that ignores case. The annotation refers to no image, and the loader then applies it
// to the one shown.
SmartPtr<CMessage> StateWith(Tag sequence, const std::vector<SmartPtr<CMessage>>& objects) {
    const auto annotation = Make<CMessage>();
    annotation->AddString(tag::GraphicLayer, "notes");
    annotation->SetSequence(sequence, objects);
    auto state = Make<CMessage>();
    state->SetSingleItemSequence(tag::GraphicAnnotationSequence, annotation);
    state->SetSingleItemSequence(tag::GraphicLayerSequence, MakeGraphicLayerItem("NOTES", 1, RGB(1, 2, 3)));
    return state;
}

TEST_F(Annotations, GraphicsAndCurvesBecomeLabelsUnlessTheyLackPoints) {
    // The first four graphics lack numbers: a polyline and a point have none, the circle has three
    // of four and the ellipse six of eight.
    const SmartPtr<CMessage> state =
        StateWith(tag::GraphicObjectSequence,
                  {Graphic("POLYLINE", {}), Graphic("CIRCLE", {1, 2, 3}), Graphic("ELLIPSE", {1, 2, 3, 4, 5, 6}),
                   Graphic("POINT", {}), Graphic("polyline", {1, 1, 9, 1, 5, 5, 1, 1}),
                   Graphic("ELLIPSE", {50, 10, 50, 70, 40, 40, 60, 40})});
    state->AddString(tag::CurveActivationLayer.InGroup(0x5002), "Notes");
    // Five words give two points, and the odd one is ignored. The 40000 has to be read as
    // unsigned, since a signed word would make it -25536.
    state->AddBinary<std::uint16_t>(tag::CurveData.InGroup(0x5002), Words{1, 2, 40000, 4, 5});

    const auto labels = Loaded(state);
    ASSERT_EQ(labels.size(), 3U);
    // The last point repeats the first, which turns the polyline into a polygon.
    EXPECT_EQ(labels[0]->State().type, LabelType::Polygon);
    EXPECT_TRUE(labels[0]->State().transparent);
    EXPECT_EQ(labels[0]->State().foreColour.value, RGB(1, 2, 3));
    // The long axis is upright, from (50, 10) to (50, 70), and comes back as a tall box with an
    // angle of 0 instead of a wide one turned by 90.
    EXPECT_EQ(labels[1]->State().GetRect(), (Rect{40, 10, 60, 70}));
    EXPECT_EQ(labels[1]->State().angle, 0);
    EXPECT_THAT(labels[2]->State().points, ElementsAre(Point{1, 2}, Point{40000, 4}));
    EXPECT_TRUE(NeedsColourOutput(*image));
}

TEST_F(Annotations, TextIsPlacedByItsAnchorOrTurnedByItsCorners) {
    const auto anchored = Make<CMessage>();
    anchored->AddBinary<float>(tag::AnchorPoint, Floats{0.5, 0.5});
    const auto turned = Make<CMessage>();
    turned->AddString(tag::BoundingBoxAnnotationUnits, "PIXEL");
    turned->AddBinary<float>(tag::BoundingBoxTopLeftHandCorner, Floats{60, 10});
    turned->AddBinary<float>(tag::BoundingBoxBottomRightHandCorner, Floats{40, 90});

    const auto labels = Loaded(StateWith(tag::TextObjectSequence, {anchored, turned}));
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_EQ(labels[0]->State().anchorX, 500);
    // Text without a box gets one of 200 by 50 thousandths, centred on the anchor's x of 500 and
    // lying above its y of 500.
    EXPECT_EQ(labels[0]->State().GetRect(), (Rect{400, 400, 600, 450}));
    // The top left corner (60, 10) lies to the right of the bottom right one (40, 90), so the text
    // runs downwards and its length is the 80 between the two y values.
    EXPECT_EQ(labels[1]->State().angle, 90);
    EXPECT_EQ(std::abs(labels[1]->State().width), 80);
}

TEST_F(Annotations, ThoseOfAnotherImageAreLeftOut) {
    Add(Sample(LabelType::Line, Space::Image));
    const SmartPtr<CMessage> state = Saved();
    // Image and test share this message, so the image now has another UID than the one the saved
    // annotations refer to.
    message->AddString(tag::SOPInstanceUID, "1.2.3.7");
    EXPECT_TRUE(Loaded(state).empty());
}

}  // namespace
}  // namespace halvane::test
