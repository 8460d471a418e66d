/*
 * Prepares the data set of an image that is rendered from another one. DeriveDataSet copies the
 * source's attributes under a new identity, and AddBlankFrame gives the copy zeroed pixels to
 * render into. A Resampling says how the new pixels lie on the old; AdjustGeometry and
 * AdjustShutters use it to rewrite what the data set says about places in the image. Both read the
 * source's values from the data set that they change, so each may run only once on it.
 */
#include "image/derived_data_set.h"

#include <algorithm>
#include <limits>

#include "frame/error.h"
#include "image/attribute_numbers.h"
#include "image/render/render.h"
#include "pixel/new_uid.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

// PS3.3 C.7.6.2.1.1. The first value of a spacing is the distance between rows.
void AdjustPosition(CMessage& image, const Resampling& resampling) {
    auto position = GetNumbers<3>(image, tag::ImagePositionPatient);
    const auto cosines = GetNumbers<6>(image, tag::ImageOrientationPatient);
    const auto spacing = GetNumbers<2>(image, tag::PixelSpacing);
    if (!position || !cosines || !spacing) {
        // Without all three values the new position can't be worked out, and the old one would be
        // wrong for the new first pixel.
        image.RemoveAttribute(tag::ImagePositionPatient);
        return;
    }
    const Size lastPixel{resampling.plane.width - 1, resampling.plane.height - 1};
    // Pixels count from 0 here, so mirroring takes x to width - 1 - x. In a plane 512 wide that is
    // mirrored and not cropped, the first new pixel is stored pixel 511; at a column spacing of
    // 0.5 mm the position moves 255.5 mm along the row.
    const PointF first = resampling.orientation.ToStored(resampling.offset, lastPixel);
    for (std::size_t axis = 0; axis < position->size(); ++axis) {
        (*position)[axis] +=
            (*cosines)[axis] * (*spacing)[1] * first.x + (*cosines)[3 + axis] * (*spacing)[0] * first.y;
    }
    image.AddDoubles(tag::ImagePositionPatient, *position);
}

void AdjustCosines(CMessage& image, const Orientation& orientation) {
    auto cosines = GetNumbers<6>(image, tag::ImageOrientationPatient);
    if (!cosines) {
        return;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        double& alongRow = (*cosines)[axis];
        double& alongColumn = (*cosines)[3 + axis];
        // The swap comes before the signs, because the flips apply to the displayed axes. Cosines
        // 1\0\0 and 0\1\0, transposed and flipped in x, become 0\-1\0 and 1\0\0.
        if (orientation.transposed) {
            std::swap(alongRow, alongColumn);
        }
        alongRow = orientation.flipX ? -alongRow : alongRow;
        alongColumn = orientation.flipY ? -alongColumn : alongColumn;
    }
    image.AddDoubles(tag::ImageOrientationPatient, *cosines);
}

void AdjustSpacing(CMessage& image, Tag tag, const Resampling& resampling) {
    if (auto spacing = GetNumbers<2>(image, tag)) {
        auto& [vertical, horizontal] = *spacing;
        if (resampling.orientation.transposed) {
            std::swap(vertical, horizontal);
        }
        // A zoom of 2 turns a spacing of 0.5 mm into 0.25 mm. The zoom is along the displayed
        // axes, so the swap has to come first.
        vertical /= resampling.zoom.y;
        horizontal /= resampling.zoom.x;
        image.AddDoubles(tag, *spacing);
    }
}

void TransposeAspectRatio(CMessage& image) {
    const SmartPtr<CDataElement> ratio = image.GetAttribute(tag::PixelAspectRatio);
    if (ratio->GetVM() == 2) {
        image.AddString(tag::PixelAspectRatio, Format("%s\\%s", ratio->GetValueString(2), ratio->GetValueString(1)));
    }
}

/// Shutters count columns and rows from 1.
Point MoveShutterPoint(int column, int row, const Resampling& resampling) {
    // Counting from 1, mirroring takes a column to width + 1 - column: in a plane 512 wide, column
    // 1 becomes 512.
    const Size pastLastPixel{resampling.plane.width + 1, resampling.plane.height + 1};
    const PointF stored{static_cast<float>(column), static_cast<float>(row)};
    const PointF moved = resampling.orientation.ToDisplayed(stored, pastLastPixel) - resampling.offset;
    // Column 150, with an offset of 100 and a zoom of 2, becomes (150 - 100) * 2 = 100.
    return {Truncate(moved.x * resampling.zoom.x), Truncate(moved.y * resampling.zoom.y)};
}

/// For an attribute that holds pairs of row and column.
void MoveShutterPoints(CMessage& image, Tag tag, const Resampling& resampling) {
    const std::string before = image.GetString(tag);
    const std::vector<std::string_view> values = Split(before, '\\');
    std::string after;
    // The values come as row, then column, and are written back in that order. A last value
    // without a partner is dropped, and an attribute without a whole pair stays as it is.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const Point point = MoveShutterPoint(LeadingInteger(values[i + 1]), LeadingInteger(values[i]), resampling);
        after += Format(after.empty() ? "%i\\%i" : "\\%i\\%i", point.y, point.x);
    }
    if (!after.empty()) {
        image.AddString(tag, after);
    }
}

void MoveShutterEdges(CMessage& image, const Resampling& resampling) {
    const auto corner = [&](Tag column, Tag row) {
        return MoveShutterPoint(LeadingInteger(image.GetString(column)), LeadingInteger(image.GetString(row)),
                                resampling);
    };
    const Point first = corner(tag::ShutterLeftVerticalEdge, tag::ShutterUpperHorizontalEdge);
    const Point last = corner(tag::ShutterRightVerticalEdge, tag::ShutterLowerHorizontalEdge);
    // Mirroring exchanges the edges: in a plane 512 wide, left 101 and right 401 become 412 and
    // 112. Normalising makes the smaller one the left edge again.
    const Rect edges = Rect{first.x, first.y, last.x, last.y}.Normalised();
    image.AddInteger(tag::ShutterLeftVerticalEdge, edges.left);
    image.AddInteger(tag::ShutterRightVerticalEdge, edges.right);
    image.AddInteger(tag::ShutterUpperHorizontalEdge, edges.top);
    image.AddInteger(tag::ShutterLowerHorizontalEdge, edges.bottom);
}

}  // namespace

void RequirePixels(CMessage& image, int frame) {
    // A frame number that is out of range is for the render to report.
    GetFrameBuffer(image, std::clamp(frame, 1, image.GetNumberOfFrames()));
}

Canvas AddBlankFrame(CMessage& image, Size size, OutputFormat format, int bytesPerPixel) {
    // Rows and Columns are 16-bit attributes, so a longer side could not be written down.
    if (size.IsEmpty() || std::max(size.width, size.height) > std::numeric_limits<std::uint16_t>::max()) {
        ThrowDicomErrorFormat("Invalid image size (%i x %i)", size.width, size.height);
    }
    const int pitch = size.width * bytesPerPixel;
    // Multiplied in 64 bits: the largest size at 3 bytes a pixel takes 12,884,508,675 bytes, too
    // many for an int.
    const CPixelBufferPtr frame = CPixelBuffer::AllocateZeroed(std::uint64_t{1} * pitch * size.height);

    image.AddUS(tag::Rows, static_cast<std::uint16_t>(size.height));
    image.AddUS(tag::Columns, static_cast<std::uint16_t>(size.width));
    // The number of samples must be set before this call. Planar Configuration applies only to
    // several samples a pixel, where 0 means interleaved.
    if (image.GetSamplesPerPixel() == 1) {
        image.RemoveAttribute(tag::PlanarConfiguration);
    } else {
        image.AddUS(tag::PlanarConfiguration, 0);
    }
    image.SetPixelData(MakePixelDataFromBuffer(frame));
    // The canvas gets a bare pointer into the buffer, so it is of use only while the image keeps
    // these pixels.
    return {format, Rect::Of(size), frame->WritableBytes().data(), pitch, bytesPerPixel};
}

SmartPtr<CMessage> DeriveDataSet(const CMessage& source) {
    SmartPtr<CMessage> derived = source.CopyWithoutPixelData();

    // Built before the new instance UID is set below, while the copy still carries the source's
    // own.
    const SmartPtr<CMessage> reference = Make<CMessage>();
    reference->AddString(tag::ReferencedSOPClassUID, derived->GetString(tag::SOPClassUID));
    reference->AddString(tag::ReferencedSOPInstanceUID, derived->GetString(tag::SOPInstanceUID));
    derived->SetSingleItemSequence(tag::SourceImageSequence, reference);

    derived->RemoveAttribute(tag::MaskSubtractionSequence);
    derived->AddString(tag::SOPInstanceUID, NewUID());
    return derived;
}

void RemoveModalityStage(CMessage& image) {
    // Left in place, these would be applied a second time: with slope 1 and intercept -1024, a
    // stored 1000 that is already -24 would be shown as -1048.
    for (const Tag stage : {tag::RescaleIntercept, tag::RescaleSlope, tag::ModalityLUTSequence}) {
        image.RemoveAttribute(stage);
    }
}

Resampling Resampling::Of(const ImageView& view) {
    const Orientation orientation = GetOrientationFlags(view);
    return {.orientation = orientation, .plane = orientation.Apply(GetPlaneSize(view))};
}

void AdjustGeometry(CMessage& image, const Resampling& resampling) {
    // Has to come first, since it needs the source's cosines and Pixel Spacing, which the next
    // steps overwrite.
    AdjustPosition(image, resampling);
    AdjustCosines(image, resampling.orientation);
    for (const Tag spacing :
         {tag::ImagerPixelSpacing, tag::DetectorElementSpacing, tag::PixelSpacing, tag::ImagePlanePixelSpacing}) {
        AdjustSpacing(image, spacing, resampling);
    }
    if (resampling.orientation.transposed) {
        TransposeAspectRatio(image);
    }
}

void AdjustShutters(CMessage& image, const Resampling& resampling) {
    MoveShutterPoints(image, tag::CenterOfCircularShutter, resampling);
    if (const auto radius = GetNumbers<1>(image, tag::RadiusOfCircularShutter)) {
        // Orientation doesn't change a radius, so only the zoom counts: 100 at a zoom of 1.5
        // becomes 150.
        image.AddInteger(tag::RadiusOfCircularShutter,
                         Truncate(static_cast<float>(radius->front()) * resampling.zoom.x));
    }
    MoveShutterPoints(image, tag::VerticesOfThePolygonalShutter, resampling);
    if (!image.GetString(tag::ShutterLeftVerticalEdge).empty()) {
        MoveShutterEdges(image, resampling);
    }
}

}  // namespace halvane
