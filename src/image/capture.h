#pragma once

#include "image/dicom_image.h"

namespace halvane {

/// A new Secondary Capture of the image as it is displayed in its cell, or wholly.
CDispPtr<DicomImage> CaptureImage(DicomImage& image, bool wholeImage);

}  // namespace halvane
