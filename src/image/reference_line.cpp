/*
 * Projects one image's plane onto another and returns the result as a label in the base image's
 * pixels. Both images must share a frame of reference, since only then are their positions
 * comparable. Each is reduced to a plane in patient coordinates, the geometry is worked out there
 * in millimetres, and points are turned into base pixels as the last step.
 */
#include "image/reference_line.h"

#include <cmath>

#include "frame/error.h"
#include "frame/resource_string.h"
#include "image/attribute_numbers.h"
#include "resource.h"

namespace halvane {
namespace {

/// The sine of the angle below which an edge counts as parallel to a plane.
constexpr double ParallelLimit = 0.01;

struct Vector3 {
    double x;
    double y;
    double z;

    double Dot(Vector3 other) const { return x * other.x + y * other.y + z * other.z; }
    Vector3 Cross(Vector3 other) const {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }
    Vector3 operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
    Vector3 operator+(Vector3 other) const { return {x + other.x, y + other.y, z + other.z}; }
    Vector3 operator-(Vector3 other) const { return {x - other.x, y - other.y, z - other.z}; }
};

/// Where an image lies in the patient, in millimetres (PS3.3 C.7.6.2.1.1).
struct PatientPlane {
    Vector3 position;
    Vector3 alongRow;
    Vector3 alongColumn;
    double rowSpacing;
    double columnSpacing;
    Size size;

    // This is not normalised. It has unit length as long as the two directions are unit vectors at
    // right angles.
    Vector3 Normal() const { return alongRow.Cross(alongColumn); }
    // Column spacing is the distance between neighbours in a row, so it belongs with the width:
    // 512 columns at 0.5 mm make an edge of 256 mm.
    Vector3 TopEdge() const { return alongRow * (columnSpacing * size.width); }
    Vector3 LeftEdge() const { return alongColumn * (rowSpacing * size.height); }

    /// The pixel onto which a point projects.
    Point PixelAt(Vector3 point) const {
        // The dot products discard the part of the offset that is perpendicular to the plane. With
        // a column spacing of 0.5 mm, 10 mm along the row is x = 20. Nothing is clamped, so points
        // beyond the image give negative or too large coordinates.
        const Vector3 offset = point - position;
        return {Truncate(alongRow.Dot(offset) / columnSpacing), Truncate(alongColumn.Dot(offset) / rowSpacing)};
    }

    /// The pixel in which a line, which must not be parallel to the plane, passes through it.
    Point PixelCrossedBy(Vector3 start, Vector3 direction) const {
        // Moves the start along the line until its distance from the plane is 0. From 30 mm above,
        // with a direction that falls 0.5 mm per unit, the quotient is -60, and 60 units along the
        // line bring it down by 30 mm. The normal's length cancels out.
        return PixelAt(start - direction * ((start - position).Dot(Normal()) / direction.Dot(Normal())));
    }
};

PatientPlane PlaneOf(const DicomImage& image) {
    const CMessage& message = *image.Message();
    const auto position = GetNumbers<3>(message, tag::ImagePositionPatient);
    const auto cosines = GetNumbers<6>(message, tag::ImageOrientationPatient);
    const auto spacing = GetNumbers<2>(message, tag::PixelSpacing);
    // Spacings of 0 are refused because PixelAt divides by them.
    if (!position || !cosines || !spacing || (*spacing)[0] == 0 || (*spacing)[1] == 0) {
        ThrowDicomError(Error::ReferenceGeometryMissing);
    }
    // Pixel Spacing gives the distance between rows first, then that between columns.
    return {.position = {(*position)[0], (*position)[1], (*position)[2]},
            .alongRow = {(*cosines)[0], (*cosines)[1], (*cosines)[2]},
            .alongColumn = {(*cosines)[3], (*cosines)[4], (*cosines)[5]},
            .rowSpacing = (*spacing)[0],
            .columnSpacing = (*spacing)[1],
            .size = GetPlaneSize(image.View())};
}

void MakeLine(Label& label, Point from, Point to) {
    label.type = LabelType::Line;
    // The corners keep the order of the ends, so left can be greater than right.
    label.SetRect({from.x, from.y, to.x, to.y});
}

/// The line runs between those two opposite edges of the reference that meet the base plane the more steeply.
void MakeIntersection(Label& label, const PatientPlane& base, const PatientPlane& reference) {
    // For unit vectors, the dot product with the normal is the sine of the angle between the edge
    // and the base plane.
    const double rowSlope = std::abs(reference.alongRow.Dot(base.Normal()));
    const double columnSlope = std::abs(reference.alongColumn.Dot(base.Normal()));
    // If both edge directions are parallel to the base, so are the planes. There is then no
    // crossing to compute, and the label becomes a message.
    if (rowSlope < ParallelLimit && columnSlope < ParallelLimit) {
        label.type = LabelType::Text;
        label.text = Widen(LoadResString(IDS_IMAGES_PARALLEL));
        return;
    }
    // Taking the steeper direction keeps the divisor in PixelCrossedBy away from 0. If the rows
    // run parallel to the base and the columns stand upright on it, the slopes are 0 and 1 and the
    // columns are used.
    const bool byRows = rowSlope > columnSlope;
    const Vector3 direction = byRows ? reference.alongRow : reference.alongColumn;
    // One edge starts at the reference's position, the other at the far end of the edge that joins
    // them. Both are treated as endless lines, so they cross the base plane even where the
    // reference itself stops short of it.
    const Vector3 opposite = reference.position + (byRows ? reference.LeftEdge() : reference.TopEdge());
    MakeLine(label, base.PixelCrossedBy(reference.position, direction), base.PixelCrossedBy(opposite, direction));
}

void MakeOutline(Label& label, const PatientPlane& base, const PatientPlane& reference) {
    const Point topLeft = base.PixelAt(reference.position);
    const Point topRight = base.PixelAt(reference.position + reference.TopEdge());
    const Point bottomLeft = base.PixelAt(reference.position + reference.LeftEdge());
    const Point bottomRight = base.PixelAt(reference.position + reference.TopEdge() + reference.LeftEdge());
    // When two neighbouring corners fall on one pixel, the reference is seen edge-on and has no
    // area to outline. The diagonal then covers its extent.
    if (topLeft == topRight || topLeft == bottomLeft) {
        MakeLine(label, topLeft, bottomRight);
    } else {
        label.type = LabelType::Polygon;
        // The corners are listed going round the outline, as any other order would make its sides
        // cross.
        label.points = {topLeft, topRight, bottomRight, bottomLeft};
    }
}

}  // namespace

CDispPtr<DicomLabel> ReferenceLine(DicomImage& base, DicomImage& reference, bool intersection) {
    if (base.Message()->GetString(tag::FrameOfReferenceUID) !=
        reference.Message()->GetString(tag::FrameOfReferenceUID)) {
        ThrowDicomError(Error::FrameOfReferenceMismatch);
    }
    const PatientPlane basePlane = PlaneOf(base);
    const PatientPlane referencePlane = PlaneOf(reference);

    CDispPtr<DicomLabel> label = Make<DicomLabel>();
    // The label's coordinates are pixels of the base image, whichever shape is made below.
    label->State().imageTied = true;
    if (intersection) {
        MakeIntersection(label->State(), basePlane, referencePlane);
    } else {
        MakeOutline(label->State(), basePlane, referencePlane);
    }
    return label;
}

}  // namespace halvane
