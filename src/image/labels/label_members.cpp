/*
 * Binds what labels measure, and how they can be converted, to numbered and named members of a
 * table. The reading members work from the label's state and its image, while the methods
 * overwrite the label's own points, type or position and keep no copy of what was there. Threshold
 * and BoundingPolygon refuse an unsuitable label before they change it, and then give back that
 * same label.
 */
#include "data/element_value.h"
#include "image/dicom_image.h"
#include "image/labels/convex_hull.h"
#include "image/labels/label_outline.h"
#include "image/labels/measurements.h"
#include "image/labels/rescale_label.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

// No values go out as NoNumbers rather than as an array without elements.
Variant RoiValues(const DicomLabel& label) {
    const std::vector<float> values = GetRoiValues(label);
    return values.empty() ? Variant(NoNumbers) : MakeArray<float>(values);
}

// The member pointer is a template argument, so each statistic gets a function of its own for the
// table. Reading the mean and then the maximum goes through the pixels twice.
template <float RoiStatistics::*Statistic>
float RoiStatistic(const DicomLabel& label) {
    return GetRoiStatistics(label).*Statistic;
}

CDispPtr<DicomLabel> Threshold(DicomLabel& label, float minimum, float maximum) {
    if (!HasArea(label.State())) {
        ThrowDicomError(Error::ThresholdNeedsArea);
    }
    // The pixels must be found while the label still has its old type, because that type decides
    // which pixels are tested. If it became a bitmap first, its old points would be taken for the
    // pixels. A range that no pixel meets leaves a bitmap without points.
    label.State().points = FindPixelsInRange(label, minimum, maximum);
    label.State().type = LabelType::Bitmap;
    return &label;
}

CDispPtr<DicomLabel> BoundingPolygon(DicomLabel& label) {
    Label& state = label.State();
    if (state.type != LabelType::Bitmap && state.type != LabelType::PolyLine && state.type != LabelType::Polygon) {
        ThrowDicomError(Error::BoundingPolygonLabelType);
    }
    if (state.points.size() < 2) {
        ThrowDicomError(Error::BoundingPolygonTooFewPoints);
    }
    state.points = ConvexHull(state.points);
    state.type = LabelType::Polygon;
    return &label;
}

void RescaleTo(DicomLabel& label, DicomImage& image) {
    RescaleLabel(label.State(), image.View());
}

}  // namespace

std::vector<Member> LabelMeasurementMembers() {
    return {
        Get<&RoiValues>(201, "ROIValues", "The values of the pixels within the label, row by row"),
        Get<&RoiStatistic<&RoiStatistics::mean>>(203, "ROIMean", "The mean of ROIValues"),
        Get<&RoiStatistic<&RoiStatistics::standardDeviation>>(205, "ROIStandardDeviation",
                                                              "The standard deviation of ROIValues"),
        Get<&RoiStatistic<&RoiStatistics::minimum>>(208, "ROIMin", "The smallest of ROIValues"),
        Get<&RoiStatistic<&RoiStatistics::maximum>>(209, "ROIMax", "The largest of ROIValues"),
        Get<&GetRoiLength>(202, "ROILength", "The length or perimeter in ROIDistanceUnits"),
        Get<&GetRoiArea>(204, "ROIArea", "The area in square ROIDistanceUnits"),
        Get<&GetRoiDistanceUnits>(206, "ROIDistanceUnits", "The unit in which the label measures"),
        Get<&GetTickSpacing>(400, "TickSpacing", {"MajorTicks"}, "The distance between a ruler's ticks in mm"),
        Method<&Threshold>(207, "Threshold", {"Min", "Max"},
                           "Turns the label into a bitmap of its pixels within a range of values"),
        Method<&BoundingPolygon>(210, "BoundingPolygon", "Turns the label into the convex polygon around its points"),
        Method<&RescaleTo>(19, "Rescale", {"Image"}, "Converts positions in the viewer into those of an image"),
    };
}

}  // namespace halvane
