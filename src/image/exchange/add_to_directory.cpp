#include "data/directory_records.h"
#include "data/host_text.h"
#include "image/printer_image.h"

namespace halvane {
namespace {

/// The image as it is displayed, in grey, in the middle of a square.
SmartPtr<CMessage> MakeIcon(DicomImage& image, int iconSize) {
    const ImageView view = image.View().OutsideViewer();
    const Size size = GetDisplayedSize(view, {.zoom = 1});
    if (size.IsEmpty()) {
        ThrowDicomError(Error::NoPixelData);
    }
    // Nearly a pixel more, as sizes are truncated.
    const float side = iconSize + 0.999F;
    const bool tall = size.height > size.width;
    const float zoom = side / (tall ? size.height : size.width);

    const AxisZoom axes = GetAxisZoom(view, zoom);
    const float shortAxisZoom = tall ? axes.x : axes.y;
    const float margin = (side - zoom * (tall ? size.width : size.height)) / 2;
    const int start = Truncate(-margin / shortAxisZoom);
    const int end = Truncate(side / shortAxisZoom + start);

    // The region is in stored orientation.
    const Rect region = tall != GetOrientationFlags(view).transposed ? Rect{.left = start, .right = end}
                                                                     : Rect{.top = start, .bottom = end};
    return MakePrinterImage(image, {.zoom = zoom, .region = region, .squarePixels = true})->Message();
}

CDispPtr<DicomDataSets> AddToDirectory(DicomDataSet& directory, DicomImage& image, const HostName& path,
                                       const std::string& transferSyntax, short iconSize) {
    const auto makeIcon = [&] { return iconSize > 0 ? MakeIcon(image, iconSize) : nullptr; };
    return AddDirectoryRecords(directory, *image.Message(), {path.text, transferSyntax, makeIcon});
}

}  // namespace

Member AddToDirectoryMethod(DISPID id) {
    return Method<&AddToDirectory>(id, "AddToDirectory", {"Image", "Path", "TransferSyntax", "IconSize"},
                                   "Lists an image in this DICOMDIR, and returns its four records");
}

}  // namespace halvane
