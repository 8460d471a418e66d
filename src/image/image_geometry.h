#pragma once

#include "image/orientation.h"

// Where an image lies and how large it is. The render core, labels, shutters and scroll bars all go by these, and so
// agree to the pixel. A `zoom` of 0 stands for the image's own, which may be to fit its cell.

namespace halvane {

/// The shown plane of the volume, in image pixels and stored orientation.
Size GetPlaneSize(const ImageView& view);
/// The number of such planes.
int GetPlaneDepth(const ImageView& view);

/// The part that the presentation state selects, in image pixels and displayed orientation; all zero when it selects
/// none.
Rect GetDisplayedArea(const ImageView& view);

/// Height over width of one displayed pixel.
double GetPixelAspect(const ImageView& view);

bool IsScaleToFit(const ImageView& view);
float ComputeZoom(const ImageView& view, float zoom = 0);

/// Screen pixels for each image pixel, along the screen's axes.
struct AxisZoom {
    float x = 1;
    float y = 1;

    bool operator==(const AxisZoom&) const = default;
};

AxisZoom GetAxisZoom(const ImageView& view, float zoom = 0);

struct SizeRequest {
    float zoom = 0;
    /// The whole plane, whatever the presentation state selects.
    bool ignorePresentation = false;
    bool applyAspect = true;
};

/// In screen pixels.
Size GetDisplayedSize(const ImageView& view, const SizeRequest& request = {});

/// The displayed area's offset within the whole image, in screen pixels.
Point GetDisplayedAreaOrigin(const ImageView& view, float zoom = 0);

/// How far the cell's corner lies from the image's; negative when the image is centred.
Point GetActualScroll(const ImageView& view);

/// The nearest scroll that leaves no gap between the image and its cell's edges.
Point ClampScroll(const ImageView& view, Point scroll);

/// The part of the cell that the image covers.
Rect GetScreenImageRect(const ImageView& view);

/// The stored pixel edge nearest to a point that is given from the cell's corner.
Point MapPointToImage(const ImageView& view, Point inCell);

/// A cell with what is drawn in it, in the coordinates of the drawing.
struct CellGeometry {
    Rect cell;
    /// Where the whole image lies.
    Rect image;
    AxisZoom zoom;

    static CellGeometry Of(const ImageView& view, const Rect& cell, float zoom = 0, bool forDisplay = true);
};

}  // namespace halvane
