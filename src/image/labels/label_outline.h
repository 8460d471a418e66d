#pragma once

#include <optional>
#include <vector>

#include "image/image_geometry.h"
#include "image/labels/dicom_label.h"

namespace halvane {

struct OutlineRequest {
    /// The line runs from the top-left corner to the bottom-right one; not normalised.
    Rect line;
    int lineWidth = 1;
    /// Null for none.
    const DicomImage* image = nullptr;
    /// Stands for the label's own coordinates when it is not tied. Otherwise the line is in screen pixels.
    bool inImagePixels = true;
    /// At which the image is drawn; none for the zoom at which it is displayed.
    std::optional<AxisZoom> zoom = std::nullopt;
};

/// The polygon of an arrow, or the poly-line of a line or of a ruler with its ticks. Their number is bounded.
std::vector<Point> GetOutlinePoints(const DicomLabel& label, const OutlineRequest& request);

/// The distance between a ruler's ticks in millimetres.
double GetTickSpacing(const DicomLabel& label, bool majorTicks);

}  // namespace halvane
