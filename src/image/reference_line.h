#pragma once

#include "image/dicom_image.h"
#include "image/labels/dicom_label.h"

namespace halvane {

/// A new label, tied to the pixels of `base`, that shows where `reference` lies in the patient: the line in which the
/// two planes meet or, without `intersection`, its outline as seen from the base plane.
CDispPtr<DicomLabel> ReferenceLine(DicomImage& base, DicomImage& reference, bool intersection);

}  // namespace halvane
