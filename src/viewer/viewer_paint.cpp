/*
 * Paints the background and then the images in order of position. A visible image is clipped to
 * the part of its cell that lies on the surface; an image out of sight is not drawn and may
 * release its pixel frames instead. The clip rectangle is shared by these steps: painting an image
 * narrows it, and PaintImages restores it at the end.
 */
#include "viewer/viewer_paint.h"

#include "frame/log.h"
#include "image/render/draw_image.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

constexpr int SkipBackgroundBit = 2;

// Answers true only for a single cell whose current image spans the area. In doubt it answers
// false, which costs no more than a fill that the image then paints over.
bool IsCoveredByCurrentImage(const DicomImages& images, const Rect& area) {
    const ImageHost& viewer = *images.Host();
    const CDispPtr<DicomImage> image = images.Items().TryGetAt(viewer.GetCurrentIndex());
    if (!image || viewer.GetCellCount() != 1 || image->State().presentation || image->State().zoom == 0) {
        return false;
    }
    try {
        return GetScreenImageRect(image->View()).Contains(area);
    } catch (const DCM_Exception&) {
        // An image without geometry shows an error text in its cell, and that needs the
        // background.
        return false;
    }
}

/// An image so damaged that it has no geometry still has its cell, in which to show the error.
CellGeometry GeometryOrError(DicomImage& image, const ImageView& view, const Rect& cell) {
    try {
        return CellGeometry::Of(view, cell);
    } catch (const DCM_Exception& error) {
        image.SetErrorText(error.what());
        return {.cell = cell, .image = cell};
    }
}

void PaintImage(DicomImage& image, long position, CSurface& surface, Point origin) {
    const ImageView view = image.View();
    const Rect cell = view.viewport->cell.Moved(origin);
    if (image.State().HasOwnPlacement()) {
        // The image painted before this one has left its own cell as the clip, which would cut off
        // this fill.
        surface.SetClipRect(surface.GetRect());
        surface.FillRect(image.Host()->GetBackColour().Translated(), cell);
    }
    // With the spacing, in which the border lies.
    const Rect exposed = image.GetCellRect().Moved(origin).Intersection(surface.GetRect());
    if (exposed.IsEmpty() || cell.IsEmpty()) {
        return;
    }
    const CellGeometry geometry = GeometryOrError(image, view, cell);
    surface.SetClipRect(exposed);
    LogPrintf(NoAssociation, LogLevel::DirectDraw, "Actually Painting Image No %i", position);
    DrawImage(image, view, surface, geometry);
}

// An image that caches its decompressed pixels keeps them. For others the lookups are reset
// together with the frames.
void ReleaseUnseenPixels(DicomImage& image) {
    if (const SmartPtr<CPixelData> pixels = image.Message()->GetPixelData(); pixels && !image.CachesDecompressed()) {
        pixels->ReleaseFrames(*image.Message());
        image.Cache().ResetLookups();
    }
}

}  // namespace

void PaintImages(const DicomImages& images, CSurface& surface, Point origin) {
    const Rect& area = surface.GetRect();
    // The surface may show just a part of the viewer, so the area is moved into the viewer's
    // coordinates: with the origin at (-10, 0), the surface's left edge is the viewer's column 10.
    if (DebugBitClear(SkipBackgroundBit) && !IsCoveredByCurrentImage(images, area.Moved(-origin))) {
        surface.FillRect(images.Host()->GetBackColour().Translated(), area);
    }
    // Positions start at 1, and the first one without an image ends the loop. Where images
    // overlap, the later one lies on top.
    for (long position = 1; const CDispPtr<DicomImage> image = images.Items().TryGetAt(position); ++position) {
        LogPrintf(NoAssociation, LogLevel::DirectDraw, "Considering Image No %i", position);
        if (image->IsVisibleInViewer()) {
            PaintImage(*image, position, surface, origin);
        } else {
            ReleaseUnseenPixels(*image);
        }
    }
    surface.SetClipRect(area);
}

}  // namespace halvane
