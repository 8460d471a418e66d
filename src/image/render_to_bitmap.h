#pragma once

#include "image/dicom_image.h"
#include "image/render/dib.h"
#include "image/render/draw_image.h"

namespace halvane {

struct BitmapRequest {
    /// Grey8 or Bgr.
    OutputFormat format = OutputFormat::Bgr;
    /// 0 for the image's own.
    float zoom = 1;
    /// False for just what its cell shows, when it is in a viewer.
    bool wholeImage = true;
    bool inViewer = false;
    COLORREF background = Black;
    /// A table applied last.
    const CSimplePalettePtr* calibration = nullptr;
};

/// Where the image lies in the bitmap of a request; the cell is the bitmap.
CellGeometry LayOutBitmap(const DicomImage& image, const BitmapRequest& request);

/// The image as it is displayed.
CDIB RenderToBitmap(DicomImage& image, const BitmapRequest& request = {});

}  // namespace halvane
