#pragma once

#include <optional>

#include "image/dicom_image.h"

namespace halvane {

struct SubImageRequest {
    /// Of the first new pixel, in stored pixels and displayed orientation.
    PointF offset = {};
    /// In new pixels; a width or height of 0 stands for the image's own.
    Size size = {};
    /// Anything but a positive number is 1.
    float magnification = 1;
    /// By default the current one.
    std::optional<int> frame;
};

/// A new single-frame image of the stored values of part of one frame, with nothing of the display applied but its
/// orientation. Where a mask is subtracted, the values are the signed differences.
CDispPtr<DicomImage> MakeSubImage(DicomImage& image, const SubImageRequest& request);

}  // namespace halvane
