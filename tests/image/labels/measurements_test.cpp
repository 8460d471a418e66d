/*
 * Checks the figures that a label yields for the pixels and shapes it marks: values, statistics,
 * areas, lengths and hulls. Several tests put a label on a small generated image and read the
 * result from the label, either directly or through the host's properties. Two compare with an
 * independent judge: pydicom supplies the samples for statistics of a CT image, and GDI fills
 * random polygons.
 */
#include "image/labels/measurements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>

#include "image/dicom_image.h"
#include "image/labels/convex_hull.h"
#include "image/labels/dicom_labels.h"
#include "image/labels/label_region.h"
#include "image/stage_image.h"
#include "platform/gdi.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using Points = std::vector<Point>;

/// Ten pixels square, each worth ten times its row plus its column.
StageImage Counting() {
    Numbers samples(100);
    std::iota(samples.begin(), samples.end(), 0);
    return {{.columns = 10, .rows = 10}, samples};
}

/// A tied label on an image of its own.
struct Measured {
    // The measuring functions take the label alone, so it must be in the image's list to reach the
    // pixels. Being tied is forced here; a test of a loose label has to clear the flag afterwards.
    Measured(const StageImage& pixels, Label shape) : image(Make<DicomImage>(pixels.message)) {
        shape.imageTied = true;
        label->State() = std::move(shape);
        image->Labels().AddLabel(label);
    }

    Value Host() const { return Variant(label); }
    std::vector<float> Values() const { return GetRoiValues(*label); }

    CDispPtr<DicomImage> image;
    CDispPtr<DicomLabel> label = Make<DicomLabel>();
};

Label Box(LabelType type, float left, float top, float width, float height, float angle = 0) {
    return {.type = type, .left = left, .top = top, .width = width, .height = height, .angle = angle};
}

TEST(Measurements, StatisticsOfACtImageAgreeWithPython) {
    // Prints count, mean, sample deviation, minimum and maximum for the box and then the ellipse,
    // in the order in which they are read below. The ellipse at {20, 30} of 61 by 36 has its
    // centre at 50.5 and 48 and half axes of 30.5 and 18; adding .5 judges a pixel by its centre.
    constexpr char Script[] = R"(
import pydicom, statistics, struct, sys
d = pydicom.dcmread(sys.argv[1])
p = struct.unpack('<%ih' % (d.Rows * d.Columns), d.PixelData)
box = lambda x, y: x >= 100 and y >= 90
ellipse = lambda x, y: ((x + .5 - 50.5) / 30.5) ** 2 + ((y + .5 - 48) / 18) ** 2 <= 1
for inside in box, ellipse:
    v = [s * d.RescaleSlope + d.RescaleIntercept for i, s in enumerate(p) if inside(i % d.Columns, i // d.Columns)]
    print(len(v), statistics.fmean(v), statistics.stdev(v), min(v), max(v))
)";
    const std::filesystem::path file = SampleFile("CT_small.dcm");
    const PeerResult python = RunPeer({"python3", "-c", Script, file});
    ASSERT_EQ(python.status, 0) << python.output;
    std::istringstream expected(python.output);

    const Value image = Create("DicomGlobal").Call("ReadFile", file.wstring());
    // The script's box has no far edge, so the label's box must reach the right and bottom edges
    // of the image and be cut there for the counts to agree.
    for (const Label& shape : {Box(LabelType::Rectangle, 100, 90, 50, 50), Box(LabelType::Ellipse, 20, 30, 61, 36)}) {
        const Value label = image.Get("Labels").Call("AddNew");
        label.Put("ImageTied", true);
        label.Put("LabelType", static_cast<short>(shape.type));
        label.Put("Left", shape.left);
        label.Put("Top", shape.top);
        label.Put("Width", shape.width);
        label.Put("Height", shape.height);
        double figure = 0;
        expected >> figure;
        EXPECT_EQ(label.Get("ROIValues").Array<float>().size(), figure);
        for (const char* statistic : {"ROIMean", "ROIStandardDeviation", "ROIMin", "ROIMax"}) {
            expected >> figure;
            EXPECT_FLOAT_EQ(label.Get(statistic).Double(), figure) << statistic;
        }
    }
}

TEST(Measurements, AreasAndLengthsFollowTheShapeOfThePixels) {
    using enum LabelType;
    const StageImage pixels = Counting();
    pixels.message->AddString(tag::PixelSpacing, "2\\0.5");
    // Pixels are 0.5 mm wide and 2 mm high. A rectangle of 6 by 2 is thus 3 by 4 mm, with an area
    // of 12 and an outline of 14, turned or not. An ellipse of 40 by 10 is a circle 20 mm across.
    // The arrow spans 3 and 4 mm and so is 5 long. In the last case the repeated point and the one
    // outside the image do not count, which leaves two pixels of 1 square mm.
    const struct {
        Label shape;
        double area;
        double length;
    } cases[] = {
        {Box(Rectangle, 0, 0, 6, 2), 12, 14},
        {Box(Rectangle, 6, 0, -6, 2, 45), 12, 14},
        {Box(Ellipse, 0, 0, 40, 10), 314.159265, 62.831853},
        {Box(Ellipse, 0, 0, 40, -5), 157.079633, 48.442241},
        {Box(Ellipse, 0, 0, 200, 0.5), 78.539816, 200.054916},
        {Box(Ellipse, 0, 0, 10, 0), 0, 10},
        {Box(Ellipse, 0, 0, 0, 0), 0, 0},
        {Box(Arrow, 9, 9, -6, 2), 0, 5},
        {Box(Text, 0, 0, 6, 2), 0, 0},
        {{.type = PolyLine, .points = {{0, 0}, {6, 2}, {100006, 2}}}, 0, 50005},
        {{.type = Polygon, .points = {{0, 0}, {6, 0}, {6, 1}, {2, 1}, {2, 3}, {0, 3}}}, 10, 18},
        {{.type = Polygon}, 0, 0},
        {{.type = Bitmap, .points = {{9, 9}, {1, 1}, {9, 9}, {10, 9}}}, 2, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        const Measured measured(pixels, test.shape);
        EXPECT_FLOAT_EQ(measured.Host().Get("ROIArea").Double(), test.area);
        EXPECT_FLOAT_EQ(measured.Host().Get("ROILength").Double(), test.length);
    }
}

TEST(Measurements, APathTakesTheScaleOfTheUltrasoundRegionThatHoldsIt) {
    const SmartPtr<CMessage> region = Make<CMessage>();
    region->AddUL(tag::RegionLocationMinX0, 2);
    region->AddUL(tag::RegionLocationMaxX1, 9);
    region->AddUL(tag::RegionLocationMaxY1, 9);
    region->AddUS(tag::PhysicalUnitsXDirection, 3);
    region->AddUS(tag::PhysicalUnitsYDirection, 3);
    // The deltas are centimetres per pixel. From {3, 1} to {6, 3} the path covers 0.03 and 0.04
    // cm, hence 0.05 cm or 0.5 mm.
    region->AddBinary<double>(tag::PhysicalDeltaX, std::array{0.01});
    region->AddBinary<double>(tag::PhysicalDeltaY, std::array{0.02});
    const StageImage pixels = Counting();
    pixels.message->SetSingleItemSequence(tag::SequenceOfUltrasoundRegions, region);
    const Measured path(pixels, {.type = LabelType::PolyLine, .points = {{3, 1}, {6, 3}}});
    EXPECT_FLOAT_EQ(GetRoiLength(*path.label), 0.5);
    EXPECT_EQ(GetRoiDistanceUnits(*path.label), "mm");
}

TEST(Measurements, ARegionHoldsThePixelsThatItCovers) {
    using enum LabelType;
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    const auto values = [](const Label& shape) { return Measured(Counting(), shape).Values(); };
    EXPECT_THAT(values(Box(Rectangle, 8, 8, 5, 5)), ElementsAre(88, 89, 98, 99));
    EXPECT_THAT(values(Box(Rectangle, 3, 3, -2, -2)), ElementsAre(11, 12, 21, 22));
    EXPECT_THAT(values(Box(Rectangle, -5, -5, 7, 6)), ElementsAre(0, 1));
    // A pixel counts by its centre: that of the corner pixel 0, at {0.5, 0.5}, is 2.12 from the
    // middle of the ellipse, beyond the radius of 2.
    EXPECT_THAT(values(Box(Ellipse, 0, 0, 4, 4)), ElementsAre(1, 2, 10, 11, 12, 13, 20, 21, 22, 23, 31, 32));
    EXPECT_THAT(values(Box(Rectangle, 2, 4, 5, 1, 45)), ElementsAre(33, 44, 55));
    // Turned upright, the box spans columns 3.5 to 4.5 and rows 2.5 to 6.5, so its edges run
    // through pixel centres. One of two opposite edges counts, which keeps the region 1 by 4.
    EXPECT_THAT(values(Box(Rectangle, 2, 4, 4, 1, 90)), ElementsAre(24, 34, 44, 54));
    EXPECT_EQ(values(Box(Ellipse, -1e6, -1e6, 2e6, 2e6, Infinity)).size(), 100U);
    EXPECT_THAT(values(Box(Ellipse, Infinity, -Infinity, Infinity, -Infinity, 10)), ElementsAre());
}

TEST(Measurements, APolygonHoldsThePixelsThatGdiFills) {
    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round) {
        Label polygon{.type = LabelType::Polygon};
        std::vector<POINT> corners;
        for (int i = 0; i < 3 + round % 5; ++i) {
            const Point corner{static_cast<int>(random() % 40) - 10, static_cast<int>(random() % 40) - 10};
            polygon.points.push_back(corner);
            corners.push_back({corner.x, corner.y});
        }
        const GdiRegion region(CreatePolygonRgn(corners.data(), static_cast<int>(corners.size()), ALTERNATE));
        // XOR takes the runs out of GDI's region, so an empty rest means that both cover the same
        // pixels. A pixel of that region which is missing or given by two runs would be left over.
        for (const Rect& run : GetRegionRuns(polygon, {-10, -10, 30, 30})) {
            const GdiRegion ours(CreateRectRgn(run.left, run.top, run.right, run.bottom));
            CombineRgn(region.get(), region.get(), ours.get(), RGN_XOR);
        }
        RECT left{};
        ASSERT_EQ(GetRgnBox(region.get(), &left), NULLREGION) << round;
    }
}

TEST(Measurements, ValuesAreTheStoredBitsOfTheCurrentFrame) {
    // Two frames of two pixels, of which the second is measured. With 12 bits stored and signed,
    // 0x0FFF is -1, and 0x8005 loses its upper four bits and gives 5.
    const StageImage pixels({.columns = 2, .rows = 1, .bitsAllocated = 16}, {0, 0, 0x0FFF, 0x8005});
    pixels.SetBitsStored(12);
    pixels.message->AddUS(tag::PixelRepresentation, 1);
    const Measured measured(pixels, Box(LabelType::Rectangle, 0, 0, 2, 1));
    measured.image->SetFrame(2);
    EXPECT_THAT(measured.Values(), ElementsAre(-1, 5));

    const StageImage wide({.columns = 1, .rows = 1, .bitsAllocated = 32}, {INT_MIN});
    EXPECT_THAT(Measured(wide, Box(LabelType::Rectangle, 0, 0, 1, 1)).Values(), ElementsAre(0x1p31F));
}

TEST(Measurements, WhatCannotBeMeasuredSaysWhy) {
    const Measured line(Counting(), Box(LabelType::Line, 0, 0, 5, 5));
    EXPECT_EQ(line.Host().Get("ROIValues").Text(), "short, invalid data");
    EXPECT_EQ(ErrorOf([&] { line.Host().Call("Threshold", 0, 1); }), Error::ThresholdNeedsArea);
    EXPECT_EQ(ErrorOf([&] { line.Host().Call("BoundingPolygon"); }), Error::BoundingPolygonLabelType);
    line.label->State().imageTied = false;
    EXPECT_EQ(line.Host().Get("ROIMean").Double(), 0);
    EXPECT_EQ(ErrorOf([&] { line.Host().Get("ROILength"); }), Error::LabelNotTiedToImage);

    const Measured dot({{.columns = 1, .rows = 1, .samples = 3}, {1, 2, 3}, "RGB"},
                       {.type = LabelType::Bitmap, .points = {{0, 0}}});
    EXPECT_EQ(dot.Host().Get("ROIArea").Double(), 1);
    EXPECT_EQ(ErrorOf([&] { dot.Host().Call("Threshold", 0, 1); }), Error::RoiNeedsMonochrome);
    EXPECT_EQ(ErrorOf([&] { dot.Host().Call("BoundingPolygon"); }), Error::BoundingPolygonTooFewPoints);
}

TEST(Measurements, ThresholdAndBoundingPolygonChangeTheLabelItself) {
    const Measured measured(Counting(), Box(LabelType::Rectangle, 1, 1, 3, 5));
    const Value label = measured.Host();
    // Both limits are included: of the box over columns 1 to 3 and rows 1 to 5, the values from 12
    // to 31 are kept. The call hands back the same label, which the next one turns into the closed
    // hull of the six pixels left.
    EXPECT_EQ(label.Call("Threshold", 12, 31).Object(), label.Object());
    EXPECT_THAT(measured.Values(), ElementsAre(12, 13, 21, 22, 23, 31));
    EXPECT_EQ(label.Call("BoundingPolygon").Get("LabelType").Long(), 5);
    EXPECT_EQ(measured.label->State().points, (Points{{2, 1}, {1, 2}, {1, 3}, {3, 2}, {3, 1}, {2, 1}}));
}

TEST(ConvexHull, KeepsEveryCornerAndNothingElse) {
    // Repeated points, points along an edge and points inside are dropped, and the first corner is
    // given again at the end.
    EXPECT_EQ(ConvexHull({{9, 9}, {9, 0}, {9, 4}, {0, 9}, {9, 0}, {4, 0}, {0, 0}, {9, 6}, {4, 4}, {0, 9}}),
              (Points{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}}));
    // The three points are almost in line. The products to compare are 9999800000 and 9999800001,
    // which differ by 1 and exceed 32 bits, so narrower arithmetic could lose the middle corner.
    // Three corners and the closing point make 4.
    EXPECT_EQ(ConvexHull({{0, 0}, {100000, 99999}, {99999, 99998}}).size(), 4U);
    EXPECT_EQ(ConvexHull({{1, 1}, {3, 3}, {2, 2}}), (Points{{3, 3}, {1, 1}, {3, 3}}));
}

}  // namespace
}  // namespace halvane::test
