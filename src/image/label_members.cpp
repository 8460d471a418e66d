#include "image/dicom_image.h"
#include "image/image_members.h"
#include "image/labels/draw_label.h"
#include "image/reference_line.h"
#include "platform/window_dc.h"

namespace halvane {
namespace {

CDispPtr<DicomLabels> GetLabels(DicomImage& image) {
    return &image.Labels();
}

void DrawLabelOnce(DicomImage& image, DicomLabel& label) {
    const HWND window = image.Host() ? image.Host()->GetWindow() : nullptr;
    if (!window || !image.IsVisibleInViewer()) {
        return;
    }
    const ImageView view = image.View();
    const Rect cell = view.viewport.value().cell;
    const WindowDC dc(window);
    // Within the image's cell and its spacing, as in a paint.
    CSurface surface(dc.Get(), image.GetCellRect().Intersection(image.Host()->GetDisplayRect()));
    DrawLabel(label, surface, CellGeometry::Of(view, cell), &image);
}

}  // namespace

std::vector<Member> ImageLabelMembers() {
    return {
        Get<&GetLabels>(115, "Labels", "The labels that are drawn over the image"),
        Method<&DrawLabelOnce>(227, "DrawLabel", {"Label"}, "Quickly but temporarily add a label to an image"),
        Method<&ReferenceLine>(508, "ReferenceLine", {"Image", "Intersection"},
                               "Returns a label that shows where another image lies on this one"),
    };
}

}  // namespace halvane
