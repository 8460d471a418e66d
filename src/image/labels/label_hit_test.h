#pragma once

#include "image/labels/dicom_label.h"

namespace halvane {

/// The point is in image pixels for a tied label, and otherwise in device pixels from the corner of the cell.
bool HitTest(const DicomLabel& label, Point point, Size cell);

}  // namespace halvane
