/*
 * Draws the plane of one DICOM image on another through the host's ReferenceLine call and checks
 * the label that comes back. Slice builds an image from its position, directions and spacing; Base
 * is the image the call is made on, and Reference makes the one to be projected on it. The
 * expected numbers are pixel positions in the base image, which follow from those attributes by
 * hand.
 */
#include <gtest/gtest.h>

#include "image/host_image.h"
#include "image/labels/label.h"

namespace halvane::test {
namespace {

constexpr char Axial[] = R"(1\0\0\0\1\0)";
constexpr char Sagittal[] = R"(0\1\0\0\0\-1)";

/// 40 columns by 30 rows.
Value Slice(const char* position, const char* cosines, const char* spacing, const char* frameOfReference = "1.2.3") {
    const SmartPtr<CMessage> message = WithPixels(Described({40, 30}), Bytes(40 * 30));
    message->AddString(tag::FrameOfReferenceUID, frameOfReference);
    message->AddString(tag::ImagePositionPatient, position);
    message->AddString(tag::ImageOrientationPatient, cosines);
    message->AddString(tag::PixelSpacing, spacing);
    return HostImage(message);
}

/// The point (x, y, 10) is in column 2 (x + 100) and row (y + 50) / 2.
Value Base() {
    return Slice(R"(-100\-50\10)", Axial, R"(2\0.5)");
}

/// 120 mm wide and 30 mm high.
Value Reference(const char* position, const char* cosines) {
    return Slice(position, cosines, R"(1\3)");
}

LabelType TypeOf(const Value& label) {
    return static_cast<LabelType>(label.Get("LabelType").Long());
}

TEST(ReferenceLine, RunsBetweenTheEdgesOfTheReferenceImage) {
    const struct {
        const char* position;
        const char* cosines;
        bool intersection;
        // Left and top are the start of the line, right and bottom its end, so a width of 0 means
        // a vertical line.
        Rect ends;
    } cases[] = {
        {R"(-20\-40\25)", Sagittal, true, {160, 5, 160, 65}},
        {R"(-20\-40\25)", Sagittal, false, {160, 5, 160, 65}},
        // Its columns fall 20 mm to the base plane in 25 mm, and advance 15 mm in y meanwhile.
        {R"(-90\-40\30)", R"(1\0\0\0\0.6\-0.8)", true, {20, 12, 260, 12}},
        // Its rows rise 8 mm to the base plane in 10 mm, and advance 6 mm in x.
        {R"(-89.9\-40\2)", R"(0.6\0\0.8\0\1\0)", true, {32, 5, 32, 20}},
        // 0.9 pixels left of the first column.
        {R"(-100.45\-61\25)", Sagittal, true, {0, -5, 0, 54}},
        {R"(19900\-40\25)", Sagittal, true, {40000, 5, 40000, 65}},
    };
    for (const auto& [position, cosines, intersection, ends] : cases) {
        SCOPED_TRACE(position);
        const Value label = Base().Call("ReferenceLine", Reference(position, cosines), intersection);
        EXPECT_EQ(TypeOf(label), LabelType::Line);
        EXPECT_TRUE(label.Get("ImageTied").Bool());
        EXPECT_EQ(label.Get("LeftFloat").Long(), ends.left);
        EXPECT_EQ(label.Get("TopFloat").Long(), ends.top);
        EXPECT_EQ(label.Get("WidthFloat").Long(), ends.Width());
        EXPECT_EQ(label.Get("HeightFloat").Long(), ends.Height());
    }
}

TEST(ReferenceLine, AParallelImageHasAnOutlineButNoIntersection) {
    const Value reference = Reference(R"(-90\-40\77)", Axial);
    const Value notice = Base().Call("ReferenceLine", reference, true);
    EXPECT_EQ(TypeOf(notice), LabelType::Text);
    EXPECT_EQ(notice.Get("Text").Text(), "Images are parallel");

    const Value outline = Base().Call("ReferenceLine", reference, false);
    EXPECT_EQ(TypeOf(outline), LabelType::Polygon);
    // The corners go round the outline as x, y pairs. From x = -90 to 30 come columns 20 to 260,
    // from y = -40 to -10 rows 5 to 20; the distance in z plays no part.
    EXPECT_EQ(outline.Get("Points").Array<int>(), (std::vector{20, 5, 260, 5, 260, 20, 20, 20}));
}

TEST(ReferenceLine, NeedsTwoImagesPlacedInOneFrameOfReference) {
    // The second case lacks its geometry too, so it also fixes that the frame of reference is
    // compared first. The last three have no spacing, a position of two numbers and a row spacing
    // of zero.
    const std::pair<Value, Error> cases[] = {
        {Create("DicomLabel"), Error::InvalidObjectType},
        {Slice("", "", "", "1.2.4"), Error::FrameOfReferenceMismatch},
        {Slice(R"(0\0\0)", Sagittal, ""), Error::ReferenceGeometryMissing},
        {Slice(R"(0\0)", Sagittal, R"(1\1)"), Error::ReferenceGeometryMissing},
        {Slice(R"(0\0\0)", Sagittal, R"(0\1)"), Error::ReferenceGeometryMissing},
    };
    for (const auto& [reference, error] : cases) {
        EXPECT_EQ(ErrorOf([&] { Base().Call("ReferenceLine", reference, true); }), error);
    }
}

}  // namespace
}  // namespace halvane::test
