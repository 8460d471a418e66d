/*
 * Draws labels over the viewer as a whole and finds the labels under a point. For drawing, the
 * whole viewer serves as one cell. A hit test goes from the viewer's own labels to those of the
 * one image under the point, and first moves the point into the coordinates in which each group is
 * placed.
 */
#include "viewer/viewer_labels.h"

#include "image/image_geometry.h"
#include "image/labels/draw_label.h"
#include "image/labels/label_hit_test.h"
#include "platform/window_dc.h"
#include "viewer/dicom_viewer.h"

namespace halvane {
namespace {

// Cell and image are the same rectangle, so a label placed by either one lands relative to the
// whole viewer.
CellGeometry WholeViewer(const Rect& bounds) {
    return {.cell = bounds, .image = bounds};
}

/// The label lasts until the next paint. Without a window there is nothing to draw on.
void DrawOnWindow(DicomViewer& viewer, DicomLabel& label) {
    if (const HWND window = viewer.Window()) {
        const WindowDC dc(window);
        CSurface surface(dc.Get(), viewer.GetDisplayRect());
        DrawLabel(label, surface, WholeViewer(surface.GetRect()), nullptr);
    }
}

enum class Among { All, Untied, Tied };

void AddHits(DicomLabels& hits, const DicomLabels& labels, Among among, Point point, Size cell) {
    for (const CDispPtr<DicomLabel>& label : labels.Snapshot()) {
        const bool isWanted = among == Among::All || label->State().imageTied == (among == Among::Tied);
        if (isWanted && HitTest(*label, point, cell)) {
            hits.AddRaw(label);
        }
    }
}

CDispPtr<DicomLabels> LabelHits(DicomViewer& viewer, long x, long y, bool ofViewer, bool ofCell, bool ofImage) {
    const Point point{x, y};
    CDispPtr<DicomLabels> hits = Make<DicomLabels>();
    if (ofViewer) {
        AddHits(*hits, *viewer.Labels(), Among::All, point, viewer.GetDisplayRect().Extent());
    }
    // A point on no image has index 0, at which there is no item, so only hits among the viewer's
    // own labels are returned.
    const CDispPtr<DicomImage> image = viewer.Images()->Items().TryGetAt(viewer.ImageIndexAt(point));
    if (!image) {
        return hits;
    }
    const ImageView view = image->View();
    const Rect cell = view.viewport->cell;
    if (ofCell) {
        // Untied labels are placed in the cell, so the point is taken from its corner: with the
        // cell at (100, 50), the point (130, 70) is tested as (30, 20).
        AddHits(*hits, image->Labels(), Among::Untied, point - cell.TopLeft(), cell.Extent());
    }
    if (ofImage) {
        // Tied labels are placed on the image, so the point in the cell is mapped on to image
        // coordinates.
        AddHits(*hits, image->Labels(), Among::Tied, MapPointToImage(view, point - cell.TopLeft()), cell.Extent());
    }
    return hits;
}

}  // namespace

void PaintViewerLabels(const DicomLabels& labels, CSurface& surface, const Rect& bounds) {
    DrawLabels(labels, surface, WholeViewer(bounds), nullptr);
}

std::vector<Member> ViewerLabelMembers() {
    return {
        Get<&DicomViewer::Labels>(110, "Labels", "The labels that are drawn over the whole viewer"),
        Method<&DrawOnWindow>(111, "DrawLabel", {"Label"}, "Draws a label once, without keeping it"),
        Method<&LabelHits>(208, "LabelHits", {"x", "y", "ViewerLabels", "ImageCellLabels", "ImageTiedLabels"},
                           "The labels under a point: the very objects, not copies"),
    };
}

}  // namespace halvane
