#pragma once

#include "image/dicom_image.h"

namespace halvane {

/// Puts the image's labels into a presentation state as its Graphic Annotation Sequence, which is left out when no
/// label gives an item, and appends their layers to `layers`. With `usePrivate`, private elements keep what the
/// standard's cannot express.
void WriteAnnotations(const DicomImage& image, CMessage& state, DicomDataSets& layers, bool usePrivate);

}  // namespace halvane
