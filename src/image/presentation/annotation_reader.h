#pragma once

#include "image/dicom_image.h"
#include "image/labels/dicom_labels.h"

namespace halvane {

/// Adds a label for each text, graphic and activated curve of the presentation source that applies to the image.
void LoadPresentationAnnotations(const DicomImage& image, DicomLabels& labels);

}  // namespace halvane
