#pragma once

#include "image/dicom_image.h"

namespace halvane {

/// A new Grayscale Softcopy Presentation State (PS3.3 A.33.1) that shows the image as it is displayed now.
/// `usePrivate` is as for WriteAnnotations.
SmartPtr<CMessage> MakePresentationState(const DicomImage& image, bool usePrivate);

}  // namespace halvane
