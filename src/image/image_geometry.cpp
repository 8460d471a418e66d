/*
 * Computes size, zoom and scroll afresh from the ImageView it is given, keeping nothing between
 * calls. Sizes start from the shown plane or the presentation state's selection, then take in
 * pixel aspect, orientation and zoom. FitToCell feeds both ComputeZoom and the scroll, so a fitted
 * image's size and centring agree. It builds on UnzoomedSize, which therefore must not ask for the
 * zoom itself, or the calls would never end.
 */
#include "image/image_geometry.h"

#include <cmath>

#include "image/presentation/applicable_item.h"
#include "platform/text.h"

namespace halvane {
namespace {

/// The most by which a screen pixel, or a Pixel Aspect Ratio, is believed to differ from a square.
constexpr double AspectLimit = 10;

/// Added to a cell's size, so that the truncated size of an image fitted to it still fills it.
constexpr double FitAllowance = 0.99;

/// Something measured along each of three axes.
template <class T>
struct Axes {
    T horizontal;
    T vertical;
    T depth;
};

/// From along the columns, rows and frames to along the plane's axes; none for an unknown plane.
template <class T>
std::optional<Axes<T>> InPlane(DicomImagePlane plane, T x, T y, T z) {
    // A volume of 512 columns, 400 rows and 60 frames shows as 512 by 60 in plane XZ, with 400
    // such planes.
    switch (plane) {
        case DicomImagePlane::Simple:
        case DicomImagePlane::XY:
            return Axes<T>{x, y, z};
        case DicomImagePlane::XZ:
            return Axes<T>{x, z, y};
        case DicomImagePlane::YX:
            return Axes<T>{y, x, z};
        case DicomImagePlane::YZ:
            return Axes<T>{y, z, x};
        case DicomImagePlane::ZX:
            return Axes<T>{z, x, y};
        case DicomImagePlane::ZY:
            return Axes<T>{z, y, x};
    }
    return std::nullopt;
}

// An unknown plane gives zero extents, which later code treats as an empty image.
Axes<int> PlaneExtents(const ImageView& view) {
    const CMessage& image = view.message;
    const int frames = std::min(image.GetNumberOfFrames(), CoordinateLimit);
    return InPlane(view.state.plane, image.GetColumns(), image.GetRows(), frames).value_or(Axes<int>{});
}

// May be null, which callers must test for. The frame is passed because a selection can apply to
// certain frames only.
SmartPtr<CMessage> DisplayedAreaItem(const ImageView& view) {
    return FindPresentationItem(view, tag::DisplayedAreaSelectionSequence, view.state.frame);
}

std::optional<Point> ReadCorner(const CMessage& item, Tag corner) {
    const SmartPtr<CDataElement> element = item.GetAttribute(corner);
    if (element->CountOf<std::int32_t>() < 2) {
        return std::nullopt;
    }
    // GetBinary counts values from 0, whereas GetValueDouble in ReadPixelSize counts from 1.
    return Point{Truncate(element->GetBinary<std::int32_t>(0)), Truncate(element->GetBinary<std::int32_t>(1))};
}

// Accepts the corners in any order, which matters once a flip has exchanged them.
Rect Between(Point a, Point b) {
    return Rect{a.x, a.y, b.x, b.y}.Normalised();
}

// Pixel shapes

bool IsLength(float value) {
    // Besides zero and negative values, this refuses NaN, infinities and denormals, so that
    // dividing by a length is meaningful.
    return std::isnormal(value) && value > 0;
}

bool IsPlausibleShape(PointF size) {
    return IsLength(size.x) && IsLength(size.y) && size.x / size.y <= AspectLimit && size.y / size.x <= AspectLimit;
}

/// The vertical value comes first, in a spacing as in an aspect ratio (PS3.3 10.7.1.3, C.7.6.3.1.7).
PointF ReadPixelSize(const CMessage& message, Tag pair) {
    const SmartPtr<CDataElement> element = message.GetAttribute(pair);
    return {.x = static_cast<float>(element->GetValueDouble(2)), .y = static_cast<float>(element->GetValueDouble(1))};
}

constexpr PointF SquarePixel{1, 1};

// A usable spacing wins over the aspect ratio. Only the ratio is held to AspectLimit.
PointF ReadPixelShape(const CMessage& message, Tag spacing, Tag aspectRatio) {
    if (const PointF size = ReadPixelSize(message, spacing); IsLength(size.x) && IsLength(size.y)) {
        return size;
    }
    const PointF ratio = ReadPixelSize(message, aspectRatio);
    return IsPlausibleShape(ratio) ? ratio : SquarePixel;
}

// Under a presentation state the image's own spacing is ignored, even if the state has no item for
// this frame.
PointF StoredPixelShape(const ImageView& view) {
    if (!view.state.presentation) {
        return ReadPixelShape(view.message, tag::PixelSpacing, tag::PixelAspectRatio);
    }
    const SmartPtr<CMessage> item = DisplayedAreaItem(view);
    return item ? ReadPixelShape(*item, tag::PresentationPixelSpacing, tag::PresentationPixelAspectRatio) : SquarePixel;
}

/// A negative Spacing Between Slices only tells in which direction the slices are stacked.
float SliceSpacing(const CMessage& image, PointF pixel) {
    const auto spacing = static_cast<float>(std::abs(image.GetAttribute(tag::SpacingBetweenSlices)->GetValueDouble(1)));
    // Without a usable spacing, slices are taken to be as far apart as the closer of the two pixel
    // spacings.
    return IsLength(spacing) ? spacing : std::min(pixel.x, pixel.y);
}

PointF ScreenPixelSize(const Viewport& viewport) {
    const PointF size{viewport.pixelSizeX, viewport.pixelSizeY};
    // A default Viewport supplies the pixel size when the given one is implausible.
    const Viewport standard;
    return IsPlausibleShape(size) ? size : PointF{standard.pixelSizeX, standard.pixelSizeY};
}

bool IsLaidOutInViewer(const ImageView& view) {
    return view.inViewer && view.viewport;
}

/// Width over height of a screen pixel.
double ScreenAspect(const ImageView& view) {
    const PointF size = IsLaidOutInViewer(view) ? ScreenPixelSize(*view.viewport) : SquarePixel;
    return double{size.x} / size.y;
}

/// The size only ever grows.
Size ApplyPixelAspect(Size size, double aspect) {
    // With an aspect of 2, 100 by 50 becomes 100 by 100; with 0.5 it becomes 200 by 50.
    return aspect > 1 ? Size{size.width, Truncate(size.height * aspect)}
                      : Size{Truncate(size.width / aspect), size.height};
}

// Zoom and scroll

/// In screen pixels at a zoom of 1.
Size UnzoomedSize(const ImageView& view, const SizeRequest& request = {}) {
    const Orientation orientation = GetOrientationFlags(view);
    // An empty selection, whether asked for or found, means the whole plane.
    const Size selected = request.ignorePresentation ? Size{} : GetDisplayedArea(view).Extent();
    // The aspect is that of a stored pixel, and the selection is already oriented.
    const Size stored = selected.IsEmpty() ? GetPlaneSize(view) : orientation.Apply(selected);
    return orientation.Apply(request.applyAspect ? ApplyPixelAspect(stored, GetPixelAspect(view)) : stored);
}

struct Fit {
    float zoom = 0;
    /// Centres the image along the axis that has room to spare.
    Point scroll;
};

/// None unless the image is scaled to fit a cell.
std::optional<Fit> FitToCell(const ImageView& view) {
    if (!IsLaidOutInViewer(view) || !IsScaleToFit(view)) {
        return std::nullopt;
    }
    const Size image = UnzoomedSize(view);
    const Size cell = view.viewport->cell.Extent();
    // Avoids dividing by zero below; the zoom of 0 then gives an empty displayed size.
    if (image.IsEmpty()) {
        return Fit{};
    }
    const double across = (cell.width + FitAllowance) / image.width;
    const double down = (cell.height + FitAllowance) / image.height;
    // The smaller ratio lets the whole image fit. For 200 by 100 in a cell of 400 by 300, the
    // ratios are 2.00495 and 3.0099, so the image is shown as 400 by 200, with a vertical scroll
    // of (200.495 - 300) / 2, truncated to -49.
    const auto zoom = static_cast<float>(std::min(across, down));
    const auto centre = [zoom](double length, int room) { return Truncate((length * zoom - room) / 2); };
    return Fit{zoom,
               down < across ? Point{centre(image.width, cell.width), 0} : Point{0, centre(image.height, cell.height)}};
}

float PresentationZoom(const ImageView& view, const CMessage& item) {
    // A mode whose attribute is absent falls through to a zoom of 1.
    const std::string mode = ToUpper(item.GetString(tag::PresentationSizeMode));
    if (mode == "MAGNIFY" && item.Has(tag::PresentationPixelMagnificationRatio)) {
        return item.GetAttribute(tag::PresentationPixelMagnificationRatio)->GetBinary<float>();
    }
    if (mode == "TRUE SIZE" && view.viewport && item.Has(tag::PresentationPixelSpacing)) {
        const PointF pixel = ReadPixelSize(item, tag::PresentationPixelSpacing);
        const PointF screen = ScreenPixelSize(*view.viewport);
        // A spacing of 0.5 on screen pixels of 0.25 gives 2. The smaller ratio is right because
        // GetAxisZoom enlarges the other axis by the aspect.
        return std::min(pixel.x / screen.x, pixel.y / screen.y);
    }
    return 1;
}

/// How far the cell's corner lies from the displayed area's.
Point ScrollWithinArea(const ImageView& view) {
    // The order matters: a fitted image is centred whatever scroll is set, and a host's scroll
    // position overrides the image's own. The stored scroll counts only without a presentation
    // state.
    if (const std::optional<Fit> fit = FitToCell(view)) {
        return fit->scroll;
    }
    if (view.viewport && view.viewport->scrollPosition) {
        return *view.viewport->scrollPosition;
    }
    return view.state.presentation ? Point{} : Point{Truncate(view.state.scrollX), Truncate(view.state.scrollY)};
}

// Without `forDisplay` the user's scroll and the centring are left out, but the offset of the
// displayed area remains.
Point ScrollAtZoom(const ImageView& view, bool forDisplay, float zoom) {
    return (forDisplay ? ScrollWithinArea(view) : Point{}) + GetDisplayedAreaOrigin(view, zoom);
}

Rect CellOf(const ImageView& view) {
    return view.viewport ? view.viewport->cell : Rect{};
}

}  // namespace

Size GetPlaneSize(const ImageView& view) {
    const Axes<int> extents = PlaneExtents(view);
    return {extents.horizontal, extents.vertical};
}

int GetPlaneDepth(const ImageView& view) {
    return PlaneExtents(view).depth;
}

Rect GetDisplayedArea(const ImageView& view) {
    const SmartPtr<CMessage> item = DisplayedAreaItem(view);
    if (!item) {
        return {};
    }
    const std::optional<Point> first = ReadCorner(*item, tag::DisplayedAreaTopLeftHandCorner);
    const std::optional<Point> last = ReadCorner(*item, tag::DisplayedAreaBottomRightHandCorner);
    if (!first || !last) {
        return {};
    }
    // The corners name stored pixels, from 1, and both belong to the area (PS3.3 C.10.4).
    const Rect pixels = Between(*first, *last);
    // Corners 101 and 200 become the edges 100 and 200, so the area is 100 pixels wide.
    // ToDisplayed takes the plane's size as already oriented, hence the Apply.
    const Orientation orientation = GetOrientationFlags(view);
    const Size plane = orientation.Apply(GetPlaneSize(view));
    return Between(orientation.ToDisplayed(Point{pixels.left - 1, pixels.top - 1}, plane),
                   orientation.ToDisplayed(Point{pixels.right, pixels.bottom}, plane));
}

double GetPixelAspect(const ImageView& view) {
    const PointF pixel = StoredPixelShape(view);
    const auto voxel = InPlane<double>(view.state.plane, pixel.x, pixel.y, SliceSpacing(view.message, pixel));
    const double aspect = voxel ? voxel->vertical / voxel->horizontal : 1;
    // In a transposed image the stored vertical runs across the screen, so the screen's aspect
    // counts the other way. A pixel aspect of 2 on a screen aspect of 1.25 gives 2.5, or 1.6 when
    // transposed.
    return GetOrientationFlags(view).transposed ? aspect / ScreenAspect(view) : aspect * ScreenAspect(view);
}

bool IsScaleToFit(const ImageView& view) {
    if (!view.state.presentation) {
        return view.state.stretchToFit;
    }
    const SmartPtr<CMessage> item = DisplayedAreaItem(view);
    // Fitting is the default under a presentation state: a missing item or size mode counts as a
    // request for it, and `stretchToFit` isn't consulted.
    return !item || !item->Has(tag::PresentationSizeMode) ||
           EqualsIgnoreCase(item->GetString(tag::PresentationSizeMode), "SCALE TO FIT");
}

float ComputeZoom(const ImageView& view, float zoom) {
    // An explicit zoom overrides everything, fitting included.
    if (zoom > 0) {
        return zoom;
    }
    if (const std::optional<Fit> fit = FitToCell(view)) {
        return fit->zoom;
    }
    if (!view.state.presentation) {
        return view.state.zoom;
    }
    const SmartPtr<CMessage> item = DisplayedAreaItem(view);
    return item ? PresentationZoom(view, *item) : 1;
}

AxisZoom GetAxisZoom(const ImageView& view, float zoom) {
    const double actual = ComputeZoom(view, zoom);
    const double aspect = GetPixelAspect(view);
    // Neither axis falls below the requested zoom, in keeping with ApplyPixelAspect: at zoom 1, an
    // aspect of 2 gives 1 across and 2 down, while 0.5 gives 2 and 1. These are along the stored
    // axes, so a transposed image exchanges them.
    const auto across = static_cast<float>(actual / std::min(aspect, 1.0));
    const auto down = static_cast<float>(actual * std::max(aspect, 1.0));
    return GetOrientationFlags(view).transposed ? AxisZoom{down, across} : AxisZoom{across, down};
}

Size GetDisplayedSize(const ImageView& view, const SizeRequest& request) {
    const Size size = UnzoomedSize(view, request);
    const double zoom = ComputeZoom(view, request.zoom);
    // One zoom serves both axes, because UnzoomedSize has already applied the aspect.
    return {Truncate(size.width * zoom), Truncate(size.height * zoom)};
}

Point GetDisplayedAreaOrigin(const ImageView& view, float zoom) {
    const Point corner = GetDisplayedArea(view).TopLeft();
    if (corner == Point{}) {
        return {};
    }
    const AxisZoom scale = GetAxisZoom(view, zoom);
    return {Truncate(corner.x * double{scale.x}), Truncate(corner.y * double{scale.y})};
}

Point GetActualScroll(const ImageView& view) {
    return ScrollAtZoom(view, true, 0);
}

Point ClampScroll(const ImageView& view, Point scroll) {
    const Size image = GetDisplayedSize(view);
    const Size cell = CellOf(view).Extent();
    // For an image 500 wide in a cell of 300, a scroll of 250 becomes 200. When the image is
    // smaller than the cell the difference is negative, and the outer maximum makes it 0.
    return {std::max(0, std::min(scroll.x, image.width - cell.width)),
            std::max(0, std::min(scroll.y, image.height - cell.height))};
}

Rect GetScreenImageRect(const ImageView& view) {
    const Rect cell = CellOf(view);
    // The displayed size covers just the selected area, so the area's own origin must not be
    // subtracted here, unlike in CellGeometry::Of.
    return Rect::At(cell.TopLeft() - ScrollWithinArea(view), GetDisplayedSize(view)).Intersection(cell);
}

Point MapPointToImage(const ImageView& view, Point inCell) {
    const Point scroll = GetActualScroll(view);
    const AxisZoom zoom = GetAxisZoom(view);
    // Undoes scroll and zoom, then rounds: position 101 with a scroll of 50 at zoom 2 is 75.5,
    // which becomes edge 76.
    const auto nearest = [](double position, int offset, float scale) {
        return Truncate((position + offset) / scale + 0.5);
    };
    const Point displayed{nearest(inCell.x, scroll.x, zoom.x), nearest(inCell.y, scroll.y, zoom.y)};
    const Orientation orientation = GetOrientationFlags(view);
    return orientation.ToStored(displayed, orientation.Apply(GetPlaneSize(view)));
}

CellGeometry CellGeometry::Of(const ImageView& view, const Rect& cell, float zoom, bool forDisplay) {
    // The whole plane is placed, not just the selection, so the corner is moved back by the
    // displayed area's origin as well. The same zoom has to go into corner, size and axis zoom, or
    // they would disagree.
    const Point corner = cell.TopLeft() - ScrollAtZoom(view, forDisplay, zoom);
    return {.cell = cell,
            .image = Rect::At(corner, GetDisplayedSize(view, {.zoom = zoom, .ignorePresentation = true})),
            .zoom = GetAxisZoom(view, zoom)};
}

}  // namespace halvane
