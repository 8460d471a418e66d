/*
 * Draws an image into its cell in layers, each over the last: pixels, shutters, border, then
 * labels. DrawImage decides whether to draw at all and what becomes of a failure, and DrawContents
 * sets the order of the layers. Annotations of a presentation state are read anew for each drawing
 * and also count in the choice between a grey and a colour bitmap.
 */
#include "image/render/draw_image.h"

#include <algorithm>

#include "frame/log.h"
#include "image/labels/draw_label.h"
#include "image/presentation/annotation_reader.h"
#include "image/presentation/shutters.h"
#include "image/render/colour_model.h"

namespace halvane {
namespace {

void DrawPixels(DicomImage& image, const ImageView& view, CSurface& surface, const CellGeometry& geometry) {
    // Only this part is rendered, but the origin passed on stays the corner of the whole image, so
    // clipping doesn't shift the pixels shown.
    const Rect visible = geometry.cell.Intersection(geometry.image).Intersection(surface.GetRect());
    if (visible.IsEmpty()) {
        return;
    }
    const auto renderInto = [&](const Canvas& target) {
        Render(view, image.Cache(),
               {.target = target,
                .origin = geometry.image.TopLeft(),
                .zoom = geometry.zoom,
                .calibration = surface.GetCalibration(),
                .palette = surface.GetPalette(),
                .useCache = surface.GetViewer() && image.CachesDisplay() && !surface.GetPalette()});
    };

    if (const std::optional<Canvas> canvas = surface.GetCanvas()) {
        renderInto(canvas->Part(visible));
    } else {
        // Without a canvas the pixels go through a bitmap as large as the visible part. Its canvas
        // is placed at that part's corner, so the renderer works in surface coordinates either
        // way.
        const CDIB bitmap(visible.Extent(), NeedsColourOutput(image) ? OutputFormat::Bgr : OutputFormat::Grey8);
        renderInto(bitmap.GetCanvas(visible.TopLeft()));
        bitmap.CopyTo(surface.GetDC(), visible.TopLeft());
    }
}

/// As much of the border as fits lies in the spacing around the cell.
void DrawBorder(const DisplayState& state, const ImageHost& viewer, HDC dc, const Rect& cell) {
    const int width = state.borderWidth;
    // The pen is centred on the outline. Width 3 with a spacing of 5 gives 3 - 1 = 2, which puts
    // the whole line outside the cell; a spacing of 1 gives 0, and the line straddles the edge.
    const Rect outline = cell.Inflated(std::min(width, viewer.GetCellSpacing()) - (width - 1) / 2);

    const GdiPen pen(CreatePen(state.borderStyle, width, state.borderColour.Translated()));
    // Declared after the pen and so destroyed before it: the DC must let go of the pen before the
    // pen can be deleted.
    const SavedDC saved(dc);
    SelectObject(dc, pen.get());
    // Rectangle also fills its inside, and a hollow brush keeps the image there from being painted
    // over.
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    SetBkColor(dc, viewer.GetBackColour().Translated());
    Rectangle(dc, outline.left, outline.top, outline.right, outline.bottom);
}

void DrawErrorText(const std::string& text, CSurface& surface, const Rect& cell) {
    surface.FillRect(White, cell);

    const HDC dc = surface.GetDC();
    const SavedDC saved(dc);
    SetTextColor(dc, Black);
    SetBkColor(dc, White);
    RECT box = cell.ToRECT();
    // The line breaks move the text down by two lines, and DT_NOPREFIX shows an ampersand as it is
    // instead of underlining the next letter.
    DrawTextW(dc, Widen("\n\n" + text).c_str(), -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

/// None from a state that holds copies of the image's own labels, which are drawn already.
CDispPtr<DicomLabels> PresentationLabels(DicomImage& image) {
    auto labels = Make<DicomLabels>(&image);
    if (!image.State().presentationHoldsLabels) {
        LoadPresentationAnnotations(image, *labels);
    }
    return labels;
}

// Only labels are drawn here; both callers have dealt with the shutters by then, so labels lie on
// top of them.
void AddLabelsAndShutters(DicomImage& image, CSurface& surface, const CellGeometry& geometry) {
    LogPrintf(NoAssociation, LogLevel::Labels, "---AddLabelsAndShutters---");
    LogPrintf(NoAssociation, LogLevel::Labels, "Image=%x", reinterpret_cast<std::uintptr_t>(&image));
    DrawLabels(image.Labels(), surface, geometry, &image);
    DrawLabels(*PresentationLabels(image), surface, geometry, &image);
}

/// A presentation state's shutters are drawn whatever ShowLabels says, its annotations only when it is set.
void DrawContents(DicomImage& image, const ImageView& view, CSurface& surface, const CellGeometry& geometry) {
    DrawPixels(image, view, surface, geometry);
    if (view.state.showLabels || view.state.presentation) {
        DrawShutters(view, surface, geometry);
    }
    // The spacing and the background colour come from the viewer, so without one there is no
    // border.
    if (const ImageHost* viewer = surface.GetViewer(); viewer && view.state.borderWidth > 0) {
        DrawBorder(view.state, *viewer, surface.GetDC(), geometry.cell);
    }
    if (view.state.showLabels) {
        AddLabelsAndShutters(image, surface, geometry);
    }
}

}  // namespace

bool NeedsColourOutput(DicomImage& image) {
    const auto isColoured = [](const OverlayState& overlay) {
        return overlay.visible && !IsGrey(overlay.colour.Translated());
    };
    // The presentation labels are tested last because they have to be built for it, which any
    // earlier yes avoids.
    return NeedsColourPixels(image.View()) || std::ranges::any_of(image.State().overlays, isColoured) ||
           image.Labels().IsColour() || PresentationLabels(image)->IsColour();
}

void DrawAnnotations(DicomImage& image, CSurface& surface, const CellGeometry& geometry) {
    DrawShutters(image.View(), surface, geometry);
    AddLabelsAndShutters(image, surface, geometry);
}

void DrawImage(DicomImage& image, const ImageView& view, CSurface& surface, const CellGeometry& geometry) {
    ImageHost* viewer = surface.GetViewer();
    if (!viewer) {
        DrawContents(image, view, surface, geometry);
        return;
    }
    if (!image.IsVisibleInViewer() || view.state.zoom == 0) {
        return;
    }

    // An error text that is already set skips the drawing, so a failing image isn't tried again at
    // each paint until the text is cleared.
    if (image.ErrorText().empty()) {
        try {
            DrawContents(image, view, surface, geometry);
            return;
        } catch (...) {
            image.SetErrorText(CurrentDicomError().what());
        }
    }
    viewer->RemoveScrollRange();
    // Fills the whole cell first, which also covers whatever was drawn before the failure.
    DrawErrorText(image.ErrorText(), surface, geometry.cell);
}

}  // namespace halvane
