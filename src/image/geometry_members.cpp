/*
 * Builds the table of an image's geometry properties, with the getters and setters behind it.
 * Setters store into the DisplayState first and then choose the least that must follow: nothing, a
 * redraw, or a scroll by the host. Values "in use" are computed from the view on each read, so
 * they can differ from the stored ones.
 */
#include <cmath>

#include "data/data_set_collection.h"
#include "frame/settings.h"
#include "image/image_geometry.h"
#include "image/image_members.h"
#include "image/state_property.h"

namespace halvane {
namespace {

constexpr float SmallestZoomChange = 0.001F;

template <int Size::*Axis>
ItemCount PlaneSize(DicomImage& image) {
    return {GetPlaneSize(image.View()).*Axis};
}

template <int Point::*Axis>
long Origin(DicomImage& image) {
    return image.GetCellRect().TopLeft().*Axis;
}

template <int Point::*Axis>
long ActualScroll(DicomImage& image) {
    return GetActualScroll(image.View()).*Axis;
}

float ActualZoom(DicomImage& image) {
    return ComputeZoom(image.View());
}

bool IsScrollLimited() {
    return GetRegFlag("LimitScroll", false);
}

Point RequestedScroll(const DicomImage& image) {
    return {Truncate(image.State().scrollX), Truncate(image.State().scrollY)};
}

// Writes to the state directly, not through SetScroll, so that clamping doesn't set off another
// redraw.
void StoreClampedScroll(DicomImage& image, Point scroll) {
    const Point clamped = ClampScroll(image.View(), scroll);
    image.State().scrollX = clamped.x;
    image.State().scrollY = clamped.y;
}

// A host with a scroll position of its own moves its whole display, but only for images on its
// page that follow the common layout. Other images scroll within their cells and are redrawn here.
void OnScrollChanged(DicomImage& image) {
    ImageHost* host = image.Host();
    if (host && host->GetScrollPosition() && image.IsOnViewerPage() && !image.State().HasOwnPlacement()) {
        host->ScrollTo(RequestedScroll(image));
        return;
    }
    // Must come before the redraw, which would otherwise show the unclamped scroll.
    if (IsScrollLimited()) {
        StoreClampedScroll(image, RequestedScroll(image));
    }
    image.Redraw({.geometry = true});
}

template <long DisplayState::*Axis>
void SetScroll(DicomImage& image, long scroll) {
    if (StoreIfDifferent(image.State().*Axis, scroll)) {
        OnScrollChanged(image);
    }
}

// The flag is stored first because the clamping within OnScrollChanged depends on the displayed
// size, which the flag alters.
void SetStretchToFit(DicomImage& image, bool stretch) {
    if (StoreIfDifferent(image.State().stretchToFit, stretch)) {
        OnScrollChanged(image);
        image.Redraw(NewGeometry);
    }
}

/// Scrolls so that the image pixel at the centre of the display stays there.
void KeepCentre(DicomImage& image, ImageHost& host, double oldZoom) {
    // Expects the new zoom in the state already. With an extent of 400, a scroll of 100 and a zoom
    // going from 1 to 2, the centre is at image pixel 300, and the new scroll is 300 * 2 - 200 =
    // 400.
    const auto rescaled = [&](int scroll, int extent) {
        const int half = extent / 2;
        return Truncate(Truncate((half + scroll) / oldZoom) * double{image.State().zoom} - half);
    };
    // The host's position, where it has one, takes precedence over the scroll stored in the image.
    const Point scroll = host.GetScrollPosition().value_or(RequestedScroll(image));
    const Rect display = host.GetDisplayRect();
    StoreClampedScroll(image, {rescaled(scroll.x, display.Width()), rescaled(scroll.y, display.Height())});
    image.Cache().DropRenderedFrames();
    host.RescaleAndScrollTo(RequestedScroll(image));
    // Fetched again rather than using `host`, so that the event goes only to a host that the image
    // still has after the rescaling.
    if (ImageHost* remaining = image.Host()) {
        remaining->FireOnDisplayChanged();
    }
}

void SetZoom(DicomImage& image, float zoom) {
    // NaN compares false with everything, so the threshold test below would let it into the state.
    if (std::isnan(zoom)) {
        if (GetRegFlag("TrapNAN", false)) {
            ThrowDicomErrorText("Zoom set to NAN");
        }
        return;
    }
    const float oldZoom = image.State().zoom;
    // The change is relative: from 2, a step to 2.001 is ignored, but one to 2.01 is stored. This
    // keeps rounding noise from causing redraws.
    if (std::abs((oldZoom - zoom) / oldZoom) < SmallestZoomChange) {
        return;
    }
    // Stored even while the image is out of sight, so that it appears at the new zoom later.
    image.State().zoom = zoom;
    if (!image.IsVisibleInViewer()) {
        return;
    }
    if (ImageHost& host = *image.Host(); host.GetScrollPosition() || IsScrollLimited()) {
        KeepCentre(image, host, oldZoom);
    } else {
        image.Redraw(NewGeometry);
    }
}

/// There are four flips and four rotations, and any number stands for one of them.
template <auto Pointer>
void SetOrientation(DicomImage& image, StateType<Pointer> value) {
    if (value != image.State().*Pointer) {
        // Keeps the two low bits: 5 becomes 1, and -1 becomes 3.
        image.State().*Pointer = static_cast<StateType<Pointer>>(static_cast<short>(value) & 3);
        image.Redraw(NewGeometry);
    }
}

template <short DisplayState::*Edge>
void SetEdge(DicomImage& image, short thousandths) {
    // Taken before the edge is stored, since the cell moves with it. The union below then also
    // repaints the area that the image has left.
    const Rect before = image.GetCellRect();
    // Storing comes first in the condition, so the edge is kept even when nothing is to be
    // repainted.
    if (!StoreIfDifferent(image.State().*Edge, thousandths) || !image.ShowsUpdates()) {
        return;
    }
    if (const Rect changed = before.Union(image.GetCellRect()); !changed.IsEmpty()) {
        image.Host()->Invalidate(changed);
    }
}

template <long DisplayState::*Axis>
Member ScrollProperty(DISPID id, const char* name, const char* help) {
    return Property<&GetState<Axis>, &SetScroll<Axis>>(id, name, help);
}

// The pointer is `auto` because the two orientation fields may differ in type; StateType recovers
// it.
template <auto Pointer>
Member OrientationProperty(DISPID id, const char* name, const char* help) {
    return Property<&GetState<Pointer>, &SetOrientation<Pointer>>(id, name, help);
}

template <short DisplayState::*Edge>
Member EdgeProperty(DISPID id, const char* name) {
    return Property<&GetState<Edge>, &SetEdge<Edge>>(id, name,
                                                     "An edge of the image's own place, in thousandths of the viewer");
}

}  // namespace

// The numbers are dispatch identifiers, which clients may have bound at compile time, so an
// existing one must keep its meaning. Position asks only for a new appearance, because the size of
// the shown plane depends on Plane and not on the place along the third axis.
std::vector<Member> GeometryMembers() {
    using State = DisplayState;
    return {
        Get<&PlaneSize<&Size::width>>(10, "SizeX", "The width of the shown plane in image pixels"),
        Get<&PlaneSize<&Size::height>>(11, "SizeY", "The height of the shown plane in image pixels"),

        Property<&GetState<&State::zoom>, &SetZoom>(22, "Zoom", "The magnification, unless StretchToFit is set"),
        Property<&GetState<&State::stretchToFit>, &SetStretchToFit>(120, "StretchToFit",
                                                                    "Whether the image is scaled to fit its cell"),
        Get<&ActualZoom>(205, "ActualZoom", "The magnification in use"),

        ScrollProperty<&State::scrollX>(2, "ScrollX", "The horizontal scroll in screen pixels"),
        ScrollProperty<&State::scrollY>(3, "ScrollY", "The vertical scroll in screen pixels"),
        Get<&ActualScroll<&Point::x>>(206, "ActualScrollX", "The horizontal scroll in use"),
        Get<&ActualScroll<&Point::y>>(207, "ActualScrollY", "The vertical scroll in use"),

        OrientationProperty<&State::flipState>(105, "FlipState", "How the image is mirrored"),
        OrientationProperty<&State::rotateState>(109, "RotateState", "How the image is turned"),

        StateProperty<&State::plane, NewGeometry>(563, "Plane", "The two axes of the volume that are shown"),
        StateProperty<&State::position, NewAppearance>(564, "Position", "The plane's place along the third axis"),
        StateProperty<&State::hingeX, NewGeometry>(565, "HingeX", "The plane's tilt along its horizontal axis"),
        StateProperty<&State::hingeY, NewGeometry>(566, "HingeY", "The plane's tilt along its vertical axis"),

        Get<&Origin<&Point::x>>(118, "OriginX", "The left edge of the image's cell in its viewer"),
        Get<&Origin<&Point::y>>(119, "OriginY", "The top edge of the image's cell in its viewer"),
        EdgeProperty<&State::top>(541, "Top"),
        EdgeProperty<&State::bottom>(542, "Bottom"),
        EdgeProperty<&State::left>(543, "Left"),
        EdgeProperty<&State::right>(544, "Right"),
    };
}

}  // namespace halvane
