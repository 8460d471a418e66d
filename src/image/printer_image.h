#pragma once

#include "image/dicom_image.h"

namespace halvane {

struct PrinterImageRequest {
    /// 0 for the image's Bits Stored.
    int bits = 8;
    /// 1 or 3; 0 for as many as the image needs.
    int planes = 1;
    bool showAnnotations = false;
    float zoom = 1;
    /// In image pixels, along the stored axes; a right or bottom of 0 stands for the image's own.
    Rect region = {};
    /// Resample the pixel aspect away, in place of recording it.
    bool squarePixels = false;
};

/// A new image whose pixels are this one's as displayed, for an image box or an icon.
CDispPtr<DicomImage> MakePrinterImage(DicomImage& image, const PrinterImageRequest& request);

}  // namespace halvane
