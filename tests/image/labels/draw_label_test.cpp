/*
 * Renders a flat grey picture with labels on it and judges the drawing by the pixels that differ
 * from the grey. The fixture holds the image, the label added last and the picture of the latest
 * rendering; tests change the label or the display state, render again and look for ink at points
 * given in image coordinates. Some tests compare outline points or tick spacings directly, where
 * exact geometry matters. The last two reach their pixels by other routes, a printer image and the
 * window of a viewer.
 */
#include "image/labels/draw_label.h"

#include <fstream>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/coord_transform.h"
#include "image/fake_viewer.h"
#include "image/labels/label_outline.h"
#include "image/printer_image.h"
#include "image/render_to_bitmap.h"
#include "image/stage_image.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using enum LabelType;
using testing::ElementsAre;
using Flip = DicomImageFlipState;
using Turn = DicomImageRotateState;

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);
constexpr COLORREF Ground = RGB(64, 64, 64);

// Holds one image of 200 by 150 pixels. The picture is a snapshot, so a change to the image or to
// a label shows up in At and Ink after the next Render and not before.
class LabelDrawing : public testing::Test {
protected:
    static constexpr int Columns = 200;
    static constexpr int Rows = 150;

    LabelDrawing() {
        // A window of 256 levels around 128 maps the values 0 to 255 onto themselves, so the
        // samples of 64 come out as Ground.
        image->State().level = 128;
        image->State().width = 256;
        image->Message()->AddString(tag::PixelSpacing, "0.5\\0.5");
        image->Message()->AddString(tag::ImageOrientationPatient, R"(1\0\0\0\1\0)");
    }

    /// Red, and tied to the image.
    Label& Add(LabelType type, const Rect& rect, std::vector<Point> points = {}) {
        last = Make<DicomLabel>();
        image->Labels().AddLabel(last);
        Label& label = last->State();
        label.type = type;
        label.imageTied = true;
        label.foreColour = {Red};
        label.points = std::move(points);
        label.SetRect(rect);
        return label;
    }

    void Render(float zoom = 1) { picture = RenderToBitmap(*image, {.zoom = zoom}); }

    COLORREF At(int x, int y) const {
        const std::uint8_t* pixel = picture.GetCanvas().At({x, y});
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

    /// Of all that was drawn over the image within the area.
    Rect Ink(const Rect& area = {0, 0, CoordinateLimit, CoordinateLimit}) const {
        const Rect searched = area.Intersection(Rect::Of(picture.Extent()));
        Rect bounds;
        for (int y = searched.top; y < searched.bottom; ++y) {
            for (int x = searched.left; x < searched.right; ++x) {
                // The bounds start empty and grow by one pixel's square at a time, with right and
                // bottom exclusive: a lone dot at {3, 4} gives {3, 4, 4, 5}. Without ink the
                // result equals Rect{}, which tests compare against.
                bounds = At(x, y) != Ground ? bounds.Union(Rect::At({x, y}, {1, 1})) : bounds;
            }
        }
        return bounds;
    }

    bool HasInkNear(Point point, int reach = 2) const {
        // A reach of 2 searches a square of 5 by 5 pixels, which forgives rounding of the
        // geometry; a reach of 0 looks at the one pixel.
        return !Ink(Rect::At(point, {1, 1}).Inflated(reach)).IsEmpty();
    }

    Point OnScreen(Point stored, float zoom = 1) const {
        // Repeats the layout of the export with the image's present orientation. The zoom must be
        // the one last given to Render, or the point will not match the picture.
        return CoordTransform(LayOutBitmap(*image, {.zoom = zoom}), GetOrientationFlags(image->View()))
            .ToScreen(stored);
    }

    // Tries 16 combinations and renders before each check, so the check can read the picture at
    // once. The image is left in the last combination, not put back.
    void InEveryOrientation(const std::function<void()>& check) {
        for (const Turn turn : {Turn::Normal, Turn::Left, Turn::Half, Turn::Right}) {
            for (const Flip flip : {Flip::Normal, Flip::Horizontal, Flip::Vertical, Flip::Both}) {
                SCOPED_TRACE(Format("turn %i, flip %i", turn, flip));
                image->State().rotateState = turn;
                image->State().flipState = flip;
                Render();
                check();
            }
        }
    }

    CDispPtr<DicomImage> image =
        Make<DicomImage>(StageImage({.columns = Columns, .rows = Rows}, Numbers(Columns* Rows, 64)).message);
    CDispPtr<DicomLabel> last;
    CDIB picture{{1, 1}, OutputFormat::Bgr};
};

// With HALVANE_PICTURES set, the picture is kept to be looked at.
TEST_F(LabelDrawing, AllTwelveTypesAppearEachInItsPlace) {
    constexpr float Zoom = 4;
    // Four tiles of 50 pixels to a row and three rows fill the image. Tile 6 starts at {100, 50}:
    // 6 % 4 * 50 and 6 / 4 * 50.
    const auto tile = [](int index) { return Rect::At({index % 4 * 50, index / 4 * 50}, {50, 50}); };
    std::vector<Label*> labels;
    for (int index = 0; index < 12; ++index) {
        Label& label = Add(static_cast<LabelType>(index), tile(index).Inflated(-8));
        for (const Point point : {Point{42, 20}, {8, 30}, {12, 8}, {30, 42}, {42, 20}}) {
            label.points.push_back(tile(index).TopLeft() + point);
        }
        label.foreColour = {RGB(255, 255 - 15 * index, 20 * index)};
        label.lineWidth = 0.5;
        labels.push_back(&label);
    }
    const auto of = [&](LabelType type) -> Label& { return *labels[static_cast<int>(type)]; };
    Label& text = of(Text);
    text.text = L"Wrapped and turned text";
    text.autoSize = text.showTextBox = text.showAnchor = text.anchorImageTied = text.rotateTextWithImage = true;
    text.scaleFontSize = false;
    text.top = 16;
    text.width = 20;
    text.angle = 20;
    text.height = 10;
    text.anchorX = text.anchorY = 45;
    of(LabelType::Ellipse).SetRect({58, 15, 92, 35});
    of(LabelType::Ellipse).angle = 30;
    of(LabelType::Ellipse).selectMode = SelectMode::BoxHandles;
    of(LabelType::Rectangle).backStyle = HS_DIAGCROSS;
    of(Line).shadow = ShadowType::All;
    of(PolyLine).points.pop_back();
    of(LabelType::Polygon).transparent = false;
    of(LabelType::Polygon).selectMode = SelectMode::AllHandles;
    of(Special).text = L"left";
    of(LabelType::Arc).selectMode = SelectMode::AllHandles;
    of(Ruler).height = 6;

    Render(Zoom);
    for (int index = 0; index < 12; ++index) {
        const Rect area = Rect::At(OnScreen(tile(index).TopLeft(), Zoom), {200, 200});
        EXPECT_FALSE(Ink(area).IsEmpty()) << index;
        // Ink is cut to the area, so a label that spills out of its tile shows up as ink on the
        // tile's outermost pixels. Those must be bare.
        EXPECT_TRUE(area.Inflated(-1).Contains(Ink(area))) << index;
    }
    if (const std::optional<std::filesystem::path> path = PictureToLookAt("labels")) {
        const Bytes file = picture.ToPackedDIB(true);
        std::ofstream(*path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
    }
}

TEST_F(LabelDrawing, EachCoordinateSystemHasItsOwnScale) {
    Label& label = Add(LabelType::Rectangle, {100, 20, 50, 60});
    Render(2);
    EXPECT_EQ(Ink(), (Rect{100, 40, 200, 120}));
    label.imageTied = false;
    Render(2);
    EXPECT_EQ(Ink(), (Rect{50, 20, 100, 60}));
    // Positions now count in thousandths of the cell. At a zoom of 2 the picture is 400 by 300, so
    // columns 50 and 100 land at 20 and 40, and rows 20 and 60 at 6 and 18.
    label.scaleWithCell = true;
    Render(2);
    EXPECT_EQ(Ink(), (Rect{20, 6, 40, 18}));
    image->State().showLabels = false;
    Render(2);
    EXPECT_EQ(Ink(), Rect{});
}

TEST_F(LabelDrawing, ARotatedRegionCoversTheSameImagePixelsHoweverTheyAreShown) {
    // The centre is {100, 75} and the half axes are 50 and 10, so a turn by 30 degrees puts the
    // tip near {143, 100}. The first point checked lies inside that tip, the second is its mirror
    // image, where a turn the wrong way would put it, and the third lies beyond the tip.
    Label& label = Add(LabelType::Ellipse, {50, 65, 150, 85});
    label.angle = 30;
    label.transparent = false;
    // The second spacing makes pixels twice as tall as wide. The shape belongs to the image
    // pixels, so the same points must hold.
    for (const char* spacing : {"1\\1", "2\\1"}) {
        image->Message()->AddString(tag::PixelSpacing, spacing);
        InEveryOrientation([&] {
            EXPECT_TRUE(HasInkNear(OnScreen({139, 97}), 0));
            EXPECT_FALSE(HasInkNear(OnScreen({139, 53}), 0));
            EXPECT_FALSE(HasInkNear(OnScreen({148, 103}), 0));
        });
    }
}

TEST_F(LabelDrawing, ArcsAndPixelSetsFollowTheImage) {
    // The circle has its centre at {70, 70} and a radius of 50, and the arc runs from its right
    // end to its top. {105, 35} lies on that quarter, {35, 105} on the opposite one.
    Add(LabelType::Arc, {20, 20, 120, 120}, {{120, 70}, {70, 20}});
    // The points are out of order and {150, 10} comes twice. Under XOR a pixel painted twice would
    // return to the ground colour, so a repeated point must be painted once.
    Add(Bitmap, {}, {{151, 10}, {150, 10}, {150, 10}, {153, 10}}).xorMode = true;
    InEveryOrientation([&] {
        EXPECT_TRUE(HasInkNear(OnScreen({105, 35})));
        EXPECT_FALSE(HasInkNear(OnScreen({35, 105})));
        std::vector<COLORREF> row;
        for (int x = 149; x < 155; ++x) {
            // A flip or a turn can make either corner of the image pixel the upper left one on the
            // screen, hence the minimum in both directions. XOR with Ground then leaves Red for a
            // painted pixel and 0 for an untouched one.
            const Point from = OnScreen({x, 10});
            const Point to = OnScreen({x + 1, 11});
            row.push_back(At(std::min(from.x, to.x), std::min(from.y, to.y)) ^ Ground);
        }
        EXPECT_THAT(row, ElementsAre(0, Red, Red, 0, Red, 0));
    });
}

TEST_F(LabelDrawing, TextKeepsItsCornerItsBoxAndItsAnchorInEveryOrientation) {
    Label& label = Add(Text, {20, 30, 140, 110});
    label.text = L"Lesion";
    label.autoSize = label.showAnchor = label.anchorImageTied = true;
    label.anchorX = 180;
    label.anchorY = 10;
    for (const bool rotates : {false, true}) {
        label.rotateTextWithImage = rotates;
        InEveryOrientation([&] {
            EXPECT_EQ(label.textBox.TopLeft(), (Point{22, 32}));
            // The word is wider than it is high. Upright text on an image turned by a quarter
            // covers a tall box in image coordinates, whereas text that turns with the image keeps
            // a wide one.
            EXPECT_EQ(label.textBox.Width() > label.textBox.Height(),
                      rotates || !GetOrientationFlags(image->View()).transposed);
            EXPECT_TRUE(HasInkNear(OnScreen({28, 38}), 4));
            EXPECT_TRUE(HasInkNear(OnScreen({180, 10})));
        });
    }
}

TEST_F(LabelDrawing, TextGrowsWithTheZoomAndLeavesItsFontAlone) {
    Add(Text, {}).text = L"HHHH";
    CY before{};
    last->Font().get_Size(&before);
    Render();
    const int width = Ink().Width();
    Render(3);
    // Half a width of slack allows for font sizes that do not scale exactly: a text 40 pixels wide
    // may grow to between 100 and 140.
    EXPECT_NEAR(Ink().Width(), 3 * width, width / 2.0);
    CY after{};
    last->Font().get_Size(&after);
    EXPECT_EQ(after.int64, before.int64);
}

TEST_F(LabelDrawing, ShadowsAndHandlesSurroundTheLabel) {
    Label& label = Add(Line, {20, 50, 80, 50});
    label.backColour = {Blue};
    label.shadow = ShadowType::Bottom;
    Render();
    EXPECT_THAT((std::vector{At(50, 49), At(50, 50), At(50, 51)}), ElementsAre(Ground, Red, Blue));

    label.type = LabelType::Ellipse;
    label.height = 40;
    label.shadow = {};
    label.selectMode = SelectMode::BoxHandles;
    Render();
    // A corner and the middle of the top edge carry handles, and the latter hides the red outline
    // that passes there. The centre at {50, 70} stays bare.
    EXPECT_THAT((std::vector{At(20, 50), At(50, 50), At(50, 70)}), ElementsAre(White, White, Ground));
    label.selectMode = static_cast<SelectMode>(10);
    Render();
    EXPECT_THAT((std::vector{At(20, 50), At(50, 50)}), ElementsAre(Ground, White));
    label.visible = false;
    Render();
    EXPECT_EQ(Ink(), Rect{});
}

TEST_F(LabelDrawing, WildGeometryIsHarmless) {
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    Label& label = Add(Text, {}, {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}});
    label.text = L"Some text";
    label.autoSize = label.showAnchor = label.showTextBox = label.rotateTextWithImage = true;
    label.selectMode = static_cast<SelectMode>(7);
    // Infinity minus Infinity is not a number, and less than or greater than is false for it, so a
    // plain range check may let it through.
    for (const float wild : {1e30F, -Infinity, Infinity - Infinity}) {
        for (int type = 0; type <= 12; ++type) {
            label.type = static_cast<LabelType>(type);
            label.width = label.angle = label.lineWidth = wild;
            label.height = -wild;
            Render();
            // The number of points must stay bounded however long the label is, as with a ruler
            // 1e30 wide.
            EXPECT_LT(GetOutlinePoints(*last, {.line = label.GetRect(), .image = &*image}).size(), 40'000U);
        }
    }
}

TEST_F(LabelDrawing, AnArrowsHeadGrowsWithItsLengthAndWidth) {
    Add(Arrow, {});
    // The head sits at the label's first point, {100, 0}: the shaft comes from the other end to
    // the head's base at column 91, then the outline goes round the head and back to the base.
    EXPECT_THAT(GetOutlinePoints(*last, {.line = {100, 0, 0, 0}}),
                ElementsAre(Point{0, 0}, Point{91, 0}, Point{91, -5}, Point{100, 0}, Point{91, 5}, Point{91, 0}));
    // Index 1 is the base of the head. The head is 9 long on a line of 100, 4 on a line of 20, and
    // 11 on that same line with a width of 3.
    EXPECT_EQ(GetOutlinePoints(*last, {.line = {20, 0, 0, 0}})[1].x, 16);
    EXPECT_EQ(GetOutlinePoints(*last, {.line = {20, 0, 0, 0}, .lineWidth = 3})[1].x, 9);
    EXPECT_TRUE(GetOutlinePoints(*last, {.line = {5, 5, 5, 5}}).empty());
}

TEST_F(LabelDrawing, ARulerEndsAtItsLastTickAndNeedsAPixelSpacing) {
    const Label& label = Add(Ruler, {100, 10, 55, 19});
    const OutlineRequest request{.line = label.GetRect(), .image = &*image};
    // At 0.5 mm a pixel, ticks 10 mm apart are 20 pixels apart, and they run leftwards from 100.
    // The next would be at 40, beyond the end at 55, so the base line stops at 60. The first tick
    // has the full height of 9, the others two thirds of it.
    EXPECT_EQ(GetOutlinePoints(*last, request), (std::vector<Point>{{100, 10},
                                                                    {100, 19},
                                                                    {100, 10},
                                                                    {80, 10},
                                                                    {80, 16},
                                                                    {80, 10},
                                                                    {60, 10},
                                                                    {60, 16},
                                                                    {60, 10},
                                                                    {100, 10},
                                                                    {60, 10}}));
    image->Message()->RemoveAttribute(tag::PixelSpacing);
    EXPECT_TRUE(GetOutlinePoints(*last, request).empty());
}

TEST_F(LabelDrawing, RulerTicksAreTrueMillimetresInEveryOrientationAndExport) {
    image->Message()->AddString(tag::PixelSpacing, "1\\0.5");
    image->State().zoom = 3;
    image->State().stretchToFit = false;
    Add(Ruler, {10, 10, 115, 40});
    InEveryOrientation([&] {
        for (int x = 10; x <= 130; x += 10) {
            // Row 20 crosses the ticks but not the base line on row 10. Columns are 0.5 mm wide,
            // so a tick falls on every 20th; column 130 would be in step, but the ruler ends at
            // 115.
            EXPECT_EQ(HasInkNear(OnScreen({x, 20})), x % 20 == 10 && x < 115) << x;
        }
    });
}

TEST_F(LabelDrawing, TickSpacingIsARoundNumberOfMillimetres) {
    FakeViewer viewer;
    viewer.currentIndex = 1;
    image = viewer.images->AddMessage(image->Message());
    image->State().stretchToFit = false;
    Add(Ruler, {0, 0, 100, 5});
    // In these cases the minor step is the first of 1, 2, 5 and their tenfolds or tenths that
    // takes more than ten pixels, and the major step is the next power of ten. At 0.15 mm a pixel,
    // 1 mm is 6.7 pixels and 2 mm is 13.3, so 2 is chosen.
    for (const auto& [spacing, minor, major] : {std::tuple{"0.15\\0.15", 2.0, 10.0},
                                                {"0.085\\0.085", 1, 10},
                                                {"0.003\\0.003", 0.05, 0.1},
                                                {"0.01\\0.01", 0.2, 1}}) {
        image->Message()->AddString(tag::PixelSpacing, spacing);
        EXPECT_DOUBLE_EQ(GetTickSpacing(*last, false), minor);
        EXPECT_DOUBLE_EQ(GetTickSpacing(*last, true), major);
    }
}

TEST_F(LabelDrawing, APrinterImageTakesLabelsAtItsOwnDepthAndPlace) {
    // Flipped, column 197 of 200 becomes column 2. The region takes columns 1 and 2 and rows 10
    // and 11, so the dot ends up as the lower right of four pixels.
    Add(Bitmap, {}, {{197, 11}});
    image->State().flipState = Flip::Horizontal;
    const auto secondRow = [&](int bits, int planes, bool annotated) {
        const CDispPtr<DicomImage> printed = MakePrinterImage(
            *image, {.bits = bits, .planes = planes, .showAnnotations = annotated, .region = {1, 10, 3, 12}});
        StageImage result({.columns = 1, .rows = 1}, {0});
        result.message = printed->Message();
        return result.Rendered({0, 1, 2, 2}, planes == 1 ? OutputFormat::Grey16 : OutputFormat::Rgb, {}, bits);
    };
    EXPECT_THAT(secondRow(8, 0, true), ElementsAre(64, 64, 64, 255, 0, 0));
    const int ground = secondRow(12, 1, false)[1];
    // Red has a grey of 89 in eight bits, which is shifted by four to the scale of twelve.
    EXPECT_THAT(secondRow(12, 1, true), ElementsAre(ground, 89 << 4));
}

TEST_F(LabelDrawing, DrawLabelPaintsOnTheViewersWindowAndStoresNothing) {
    const Owner<HWND, &DestroyWindow> window(CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                                             200, 100, nullptr, nullptr, nullptr, nullptr));
    FakeViewer viewer;
    viewer.currentIndex = 1;
    viewer.cells = 2;
    viewer.ownWindow = window.get();
    // Untied, the label is placed from the corner of the cell. Two cells share 200 columns, so the
    // second starts at 100 and the dot appears at column 105.
    Add(Bitmap, {}, {{5, 6}}).imageTied = false;
    viewer.images->AddMessage(image->Message());
    const CDispPtr<DicomImage> second = viewer.images->AddMessage(image->Message());

    Value(Variant(second)).Call("DrawLabel", last);
    const HDC dc = GetDC(window.get());
    EXPECT_EQ(GetPixel(dc, 105, 6), Red);
    ReleaseDC(window.get(), dc);
    EXPECT_TRUE(second->Labels().Snapshot().empty());
}

}  // namespace
}  // namespace halvane::test
