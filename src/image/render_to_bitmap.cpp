#include "image/render_to_bitmap.h"

#include "image/derived_data_set.h"
#include "image/picture_limit.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

ImageView ViewFor(const DicomImage& image, const BitmapRequest& request) {
    return request.inViewer ? image.View() : image.View().OutsideViewer();
}

bool IsOfCell(const DicomImage& image, const BitmapRequest& request) {
    return !request.wholeImage && image.Host();
}

/// The cell, shortened along the axis on which the screen's pixels are the smaller.
Rect GetCellRectAspect(const DicomImage& image) {
    const Viewport viewport = image.View().viewport.value();
    Rect cell = viewport.cell;
    const float aspect = image.IsVisibleInViewer() ? viewport.pixelSizeX / viewport.pixelSizeY : 1;
    if (aspect > 1) {
        cell.bottom = cell.top + Truncate(cell.Height() / aspect);
    } else if (aspect < 1) {
        cell.right = cell.left + Truncate(cell.Width() * aspect);
    }
    return cell;
}

}  // namespace

CellGeometry LayOutBitmap(const DicomImage& image, const BitmapRequest& request) {
    const ImageView view = ViewFor(image, request);
    const float zoom = ComputeZoom(view, request.zoom);
    const bool ofCell = IsOfCell(image, request);
    const Rect cell = ofCell ? GetCellRectAspect(image) : Rect::Of(GetDisplayedSize(view, {.zoom = zoom}));
    if (!ofCell) {
        RequireProportionate(cell.Extent(), view, zoom);
    }
    return CellGeometry::Of(view, cell, zoom, ofCell);
}

CDIB RenderToBitmap(DicomImage& image, const BitmapRequest& request) {
    const ImageView view = ViewFor(image, request);
    RequirePixels(view.message, view.state.frame);

    // The tables are for this bitmap alone: it may have a calibration of its own.
    image.Cache().ResetLookups();
    const ScopeExit reset([&] { image.Cache().ResetLookups(); });

    const CellGeometry geometry = LayOutBitmap(image, request);
    CDIB bitmap(geometry.cell.Extent(), request.format);
    CSurface surface(bitmap, geometry.cell.TopLeft(), request.calibration);
    if (IsOfCell(image, request)) {
        surface.FillRect(request.background, geometry.cell);
    }
    DrawImage(image, view, surface, geometry);
    return bitmap;
}

}  // namespace halvane
