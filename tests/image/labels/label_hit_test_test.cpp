/*
 * Checks which points count as a hit on a label, and how a label in screen coordinates is
 * converted to those of its image or cell. Hits wraps a shape in a label object and asks about one
 * point, for a table of shapes with points on and off them. RescaleLabel is tried on a turned,
 * zoomed and scrolled image, with tied and with loose labels.
 */
#include "image/labels/label_hit_test.h"

#include <gtest/gtest.h>

#include "image/labels/rescale_label.h"
#include "image/stage_image.h"

namespace halvane::test {
namespace {

using Points = std::vector<Point>;

bool Hits(const Label& shape, Point point, Size cell = {500, 200}) {
    const CDispPtr<DicomLabel> label = Make<DicomLabel>();
    label->State() = shape;
    return HitTest(*label, point, cell);
}

TEST(LabelHitTest, ALabelIsHitWithinTheMarginOfWhereItIsDrawn) {
    using enum LabelType;
    // The margin is a few pixels: a rectangle over columns 10 to 110 is hit at 8 and missed at 6.
    // A box of 100 by 2 turned by 90 degrees stands upright around column 50. Scaled to the cell
    // of 500 by 200, a top of 500 thousandths is row 100 and a width of 500 ends at column 250.
    const struct {
        Label shape;
        Points hits;
        Points misses;
    } cases[] = {
        {{.type = Line, .left = 10, .top = 10, .width = 100}, {{60, 12}, {1, 10}}, {{60, 13}, {0, 10}}},
        {{.type = Rectangle, .left = 110, .top = 10, .width = -100, .height = 50},
         {{8, 30}, {60, 30}, {112, 62}},
         {{6, 30}, {60, 64}}},
        {{.type = Rectangle, .top = 50, .width = 100, .height = 2, .angle = 90}, {{52, 10}}, {{10, 51}}},
        {{.type = Ellipse, .top = 40, .width = 100, .height = 20, .angle = 90}, {{50, 5}}, {{5, 50}, {38, 2}}},
        {{.type = PolyLine, .points = {{0, 0}, {0, 0}, {50, 0}, {50, 50}}}, {{48, 30}}, {{25, 25}}},
        {{.type = Polygon, .points = {{10, 10}, {50, 10}, {50, 50}}}, {{40, 20}}, {{51, 20}, {20, 40}}},
        {{.type = Polygon, .points = {{10, 10}, {50, 10}, {30, 11}}}, {{20, 8}}, {{20, 20}}},
        {{.type = Bitmap, .points = {{10, 10}, {50, 50}}}, {{10, 10}, {53, 53}}, {{30, 30}}},
        {{.type = Text, .width = 100, .height = 100, .autoSize = true, .textBox = {200, 0, 240, 20}},
         {{210, 10}},
         {{50, 50}}},
        {{.type = Line, .scaleWithCell = true, .top = 500, .width = 500}, {{240, 102}}, {{300, 100}, {240, 500}}},
        {{.type = static_cast<LabelType>(12), .width = 100, .height = 100}, {}, {{50, 50}, {0, 0}}},
    };
    for (const auto& test : cases) {
        for (const bool expected : {true, false}) {
            for (const Point point : expected ? test.hits : test.misses) {
                EXPECT_EQ(Hits(test.shape, point), expected) << &test - cases << " at " << point.x << "," << point.y;
            }
        }
    }
    // A cell without width squeezes the scaled box to nothing, and then even its corner must not
    // count as a hit.
    EXPECT_FALSE(Hits({.type = Rectangle, .scaleWithCell = true, .width = 1000, .height = 1000}, {0, 0}, {0, 200}));
}

TEST(RescaleLabel, TakesWhatIsTiedIntoTheImageAndTheRestIntoItsCell) {
    StageImage image({.columns = 40, .rows = 30}, Numbers(40 * 30));
    image.state.stretchToFit = false;
    image.state.zoom = 2;
    image.state.scrollX = 4;
    image.state.rotateState = DicomImageRotateState::Right;
    ImageView view = image.View();
    view.viewport = Viewport{.cell = {100, 50, 200, 150}};
    const auto rescaled = [&](LabelType type, bool tied) {
        Label label{.type = type,
                    .imageTied = tied,
                    .points = {{110, 60}},
                    .anchorX = 110,
                    .anchorY = 60,
                    .anchorImageTied = !tied,
                    .lineWidth = 4};
        label.SetRect({110, 60, 130, 70});
        RescaleLabel(label, view);
        return label;
    };

    const Label loose = rescaled(LabelType::Rectangle, false);
    EXPECT_EQ(loose.GetRect(), (Rect{10, 10, 30, 20}));
    EXPECT_EQ((Point{loose.anchorX, loose.anchorY}), (Point{5, 23}));
    EXPECT_EQ(loose.lineWidth, 4);

    // From the cell's corner the first point is {10, 10}. Scrolling adds 4 to the column and the
    // zoom halves both, giving 7 and 5; undoing the turn makes 5 the column and 30 - 7 = 23 the
    // row.
    const Label tied = rescaled(LabelType::Rectangle, true);
    EXPECT_EQ(tied.GetRect(), (Rect{5, 13, 10, 23}));
    EXPECT_EQ(tied.points, (Points{{5, 23}}));
    EXPECT_EQ((Point{tied.anchorX, tied.anchorY}), (Point{10, 10}));
    EXPECT_EQ(tied.lineWidth, 2);
    // An arrow keeps its direction, so its height runs from 23 to 13, where the rectangle has its
    // edges put in order.
    EXPECT_EQ(rescaled(LabelType::Arrow, true).height, -10);
}

}  // namespace
}  // namespace halvane::test
