#pragma once

#include "image/dicom_image.h"

namespace halvane {

struct BlockTransfer {
    /// The source pixel that lands on the corner of `area`.
    Point sourceCorner;
    /// In the destination's pixels. What lies outside either image is left out.
    Rect area;
    // 0 for the current frame.
    int sourceFrame = 0;
    int destinationFrame = 0;
    float zoom = 1;
    /// The source as it is displayed, in place of its stored values.
    bool window = false;
};

/// Renders a part of `source`, which may be the same image, into the stored pixels of `destination`. Those have to be
/// uncompressed and in memory. A failure leaves them as they were.
void Blt(DicomImage& destination, DicomImage& source, const BlockTransfer& transfer);

}  // namespace halvane
