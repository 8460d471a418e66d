/*
 * Shows images in a grid of cells, paints them with their labels, and takes in images that a
 * network provider receives. A change of what is shown goes through Redraw or RefreshDisplay,
 * which invalidate the control, bring the scroll bars up to date and fire the events. OnOwnThread
 * carries such work to the control's thread when another one asks for it. The lock of the image
 * list also guards the properties, and it is held for a whole paint. Image positions count from 1,
 * and 0 stands for none.
 */
#include "viewer/dicom_viewer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "frame/log.h"
#include "frame/module_flags.h"
#include "frame/settings.h"
#include "image/image_geometry.h"
#include "platform/gdi.h"
#include "platform/scope_exit.h"
#include "platform/this_module.h"
#include "viewer/viewer_events.h"
#include "viewer/viewer_labels.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_palette.h"

namespace halvane {
namespace {

// Wider spacing is set to 0 by OnDraw, not cut to this.
constexpr short WidestCellSpacing = 20;
constexpr float PixelAspectLimit = 10;
constexpr Size NoScrollRange{1, 1};

// Gives the last scroll position in each direction: an image displayed at 512 by 400 gives 511 by
// 399. An image that is empty or shows an error text gets no range.
Size ScrollRangeOf(const DicomImage& image) {
    try {
        const Size size = GetDisplayedSize(image.View());
        return size.IsEmpty() || !image.ErrorText().empty() ? NoScrollRange : Size{size.width - 1, size.height - 1};
    } catch (const DCM_Exception&) {
        return NoScrollRange;  // the paint shows the error
    }
}

/// The class of a viewer that hosts make through the exports, as they know it: it draws through its parent's device
/// context and takes double clicks. It has no cursor, so that one that the host sets as the mouse moves stays. Like the
/// controls' own class, it outlives the module, so its procedure is the system's.
const wchar_t* StandAloneClass() {
    const WNDCLASSW viewer{.style = CS_PARENTDC | CS_DBLCLKS,
                           .lpfnWndProc = &DefWindowProcW,
                           .hInstance = ModuleHandle(),
                           .lpszClassName = L"VIEWER"};
    // Later calls fail because the class exists already, but its name can be used just the same,
    // so the result does not matter.
    RegisterClassW(&viewer);
    return viewer.lpszClassName;
}

void LogPaintStart(HWND window, const Rect& invalid) {
    // Tested first, so that a paint costs no formatting while this level is off.
    if (!IsLogged(LogLevel::DirectDraw)) {
        return;
    }
    LogPrintf(NoAssociation, LogLevel::DirectDraw, "Starting Viewer Display - hWnd=%x, invalid area=%i,%i,%i,%i (TLBR)",
              HandleToULong(window), invalid.top, invalid.left, invalid.bottom, invalid.right);
    // Without a rectangle to fill, GetUpdateRect only tells whether a part of the window still
    // waits to be painted; FALSE keeps it from erasing the background.
    if (window && GetUpdateRect(window, nullptr, FALSE)) {
        LogWrite(NoAssociation, LogLevel::DirectDraw, "Note: Further WM_PAINT still queued");
    }
}

}  // namespace

// The provider is the last member, so it is built after the images and labels and destroyed before
// them. Its callback captures this object, which therefore must not move.
DicomViewer::DicomViewer()
    : COleScrollControl(Class(), ControlClass()),
      provider_({.object = *this,
                 .source = Events(),
                 .events = viewer_event::Provider,
                 .images = *this,
                 .onBroadcast = [this](UINT message, WPARAM wParam) { OnBroadcast(message, wParam); }}) {
    images_->SetHost(this);
}

DicomViewer::~DicomViewer() {
    // Others may hold references to the image list and outlive the viewer, so the list has to let
    // go of its host before anything is taken down.
    images_->SetHost(nullptr);
    DestroyControlWindow();
}

CDispPtr<DicomViewer> DicomViewer::CreateInWindow(HWND parent) {
    constexpr DWORD ChildStyles = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;
    CDispPtr<DicomViewer> viewer = Make<DicomViewer>();
    viewer->CreateStandAlone({.parent = parent,
                              .styles = parent ? ChildStyles : 0,
                              .place = {100, 100, 200, 300},
                              .title = L"VIEWER1",
                              .id = 99,
                              .windowClass = StandAloneClass()});
    return viewer;
}

// Properties

void DicomViewer::SetProperties(const ViewerProperties& properties) {
    // Threads that receive images read the properties under this lock, so they never see a
    // half-copied set.
    const std::scoped_lock lock(images_->Items().Lock());
    properties_ = properties;
    provider_.SetDefaultStatus(properties.defaultStatus);
    provider_.SetAsyncReceive(properties.asyncReceive);
}

void DicomViewer::DoPropExchange(PropertyExchange& exchange) {
    // Works on a copy, so that loaded values pass through SetProperties, with its lock and its
    // calls to the provider. When saving, the copy is simply dropped.
    ViewerProperties properties = properties_;
    properties.Exchange(exchange);
    if (exchange.IsLoading()) {
        SetProperties(properties);
        UpdateScrollBars();
    }
}

PointF DicomViewer::GetPixelSize() {
    const std::scoped_lock lock(images_->Items().Lock());
    // Only the ratio matters here, and it may run from 0.1 to 10. Sizes of 0.5 and 0.04 give 12.5,
    // so both go back to their defaults; changing just one could leave another odd ratio.
    const float aspect = properties_.pixelSizeX / properties_.pixelSizeY;
    // Written so that what is not a number fails too.
    if (!(aspect >= 1 / PixelAspectLimit && aspect <= PixelAspectLimit)) {
        LogWrite(NoAssociation, LogLevel::Warnings, "Resetting pixel Sizes");
        properties_.pixelSizeX = ViewerProperties{}.pixelSizeX;
        properties_.pixelSizeY = ViewerProperties{}.pixelSizeY;
    }
    return {properties_.pixelSizeX, properties_.pixelSizeY};
}

void DicomViewer::SetCalibration(CSimplePalettePtr curve) {
    calibration_ = std::move(curve);
    images_->RedrawAll();
}

// The page

void DicomViewer::SetCurrentIndex(long index) {
    const long count = images_->Items().GetSize();
    // With 5 images, 0 to 5 are accepted, while -1 and 6 store 5 and raise the error. With no
    // images the stored position is 1. The index is stored and the redraw requested before the
    // throw, since nothing after it would run.
    if (index < 0 || index > count) {
        currentIndex_ = std::max(count, 1L);
        Redraw();
        ThrowDicomError(Error::CurrentIndexOutOfRange);
    }
    ShowFrom(index);
}

void DicomViewer::ShowFrom(long currentIndex) {
    // Stored before the refresh, which looks up the current image to set the scroll bars.
    currentIndex_ = currentIndex;
    RefreshDisplay(true);
}

long DicomViewer::ImageIndexAt(Point point) const {
    const std::optional<int> cell = Grid().CellAt(point);
    // Cells count from 0 and the first one shows the current image: with a current index of 5,
    // cell 2 holds image 7. If there are only 6 images, that cell is empty and the result is 0.
    const long index = cell ? *cell + currentIndex_ : 0;
    return index <= images_->Items().GetSize() ? index : 0;
}

// Changes

void DicomViewer::Redraw() {
    OnOwnThread([this] {
        InvalidateControl();
        UpdateScrollBars();
    });
}

void DicomViewer::RefreshDisplay(bool dataChanged) {
    // One task for all the steps keeps their order on any thread: the redraw request first, then
    // the data event, then the display event. The calls inside find themselves on the right thread
    // and run at once.
    OnOwnThread([this, dataChanged] {
        Redraw();
        if (dataChanged) {
            FireUnlessFiring(viewer_event::OnDataChanged, isFiringDataChanged_);
        }
        FireOnDisplayChanged();
    });
}

void DicomViewer::FireOnDisplayChanged() {
    OnOwnThread([this] { FireUnlessFiring(viewer_event::OnDisplayChanged, isFiringDisplayChanged_); });
}

void DicomViewer::FireOnFrameChanging(long position, long frame) {
    OnOwnThread([this, position, frame] { Events().Fire(viewer_event::OnFrameChanging, position, frame); });
}

void DicomViewer::OnOwnThread(CMessageWindow::Task task) {
    // From another thread the task is queued, so the caller cannot count on it being done when
    // this returns.
    if (GetCurrentThreadId() != thread_) {
        provider_.Post(std::move(task));
    } else if (TryAddRef()) {
        // An event handler may drop the host's last reference.
        const auto keepAlive = CDispPtr<DicomViewer>::Adopt(this);
        task();
    }
}

// A handler that changes the display would cause the same event again, without end. While one is
// being fired, a nested one is dropped, not queued; the flag is cleared even if firing throws.
void DicomViewer::FireUnlessFiring(const Event<>& event, bool& isFiring) {
    if (!std::exchange(isFiring, true)) {
        const ScopeExit done([&] { isFiring = false; });
        Events().Fire(event);
    }
}

// Scrolling

bool DicomViewer::ScrollBarsActive() const {
    // One set of bars can follow only one image, so a grid of several cells has none.
    return properties_.useScrollBars && GetCellCount() == 1 && Window() && !GetRegFlag("DisableScrollBars", false);
}

std::optional<Point> DicomViewer::GetScrollPosition() const {
    return ScrollBarsActive() ? std::optional(COleScrollControl::GetScrollPosition()) : std::nullopt;
}

void DicomViewer::UpdateScrollBars() {
    const CDispPtr<DicomImage> image = CurrentImage();
    // The range comes first, because a changed range can move the position that is then reported
    // to the image.
    SetScrollSizes(image && ScrollBarsActive() ? ScrollRangeOf(*image) : NoScrollRange);
    ReportScrollToImage();
}

void DicomViewer::ReportScrollToImage() {
    const CDispPtr<DicomImage> image = CurrentImage();
    // A stretched image has no part out of view, so its stored scroll offset is left as it is.
    if (const std::optional<Point> position = GetScrollPosition(); position && image && !image->State().stretchToFit) {
        OnScrolled(*position);
    }
}

void DicomViewer::OnScrolled(Point position) {
    if (const CDispPtr<DicomImage> image = CurrentImage()) {
        image->State().scrollX = position.x;
        image->State().scrollY = position.y;
    }
}

void DicomViewer::ScrollTo(Point position) {
    ScrollToPosition(position);
    ReportScrollToImage();
}

void DicomViewer::RescaleAndScrollTo(Point position) {
    OnOwnThread([this, position] {
        // Redraw sets the scroll range for the new scale, and only then can the bars take a
        // position within it. The image is told last, with the position that the bars really have.
        Redraw();
        SetBarPositions(position);
        ReportScrollToImage();
    });
}

void DicomViewer::RemoveScrollRange() {
    // After the paint, which the bars' going would resize.
    provider_.Post([this] { UpdateScrollBars(); });
}

bool DicomViewer::CanBlitScroll() {
    const CDispPtr<DicomImage> current = CurrentImage();
    // Scrolling by moving the pixels already on screen works only when everything shown moves with
    // the image. Borders, cell spacing, images with a placement of their own, labels not tied to
    // the image and the viewer's own labels would be dragged along, so any of them forces a full
    // repaint.
    const bool hasPlacedImage =
        images_->Items().FindLast([](const DicomImage& image) { return image.State().HasOwnPlacement(); }) != 0;
    return current && current->State().borderWidth <= 0 && properties_.cellSpacing == 0 && !hasPlacedImage &&
           !current->Labels().AnyNotImageTied() && labels_->Items().GetSize() == 0;
}

// Painting

void DicomViewer::OnDraw(const DrawRequest& request) {
    // Held through the paint and its events, so that other threads cannot change the images or
    // properties meanwhile.
    const std::scoped_lock lock(images_->Items().Lock());
    if (properties_.cellSpacing > WidestCellSpacing) {
        properties_.cellSpacing = 0;
    }
    // An area that is empty returns before DrawStart, so hosts get neither of the two events for
    // it.
    const Rect area = request.bounds.Intersection(request.invalid);
    if (area.IsEmpty()) {
        return;
    }
    LogPaintStart(Window(), request.invalid);
    Events().Fire(viewer_event::DrawStart);
    try {
        Paint(request, area);
    } catch (...) {
        LogWrite(NoAssociation, LogLevel::Errors, "Unspecified error during draw");
    }
    Events().Fire(viewer_event::DrawEnd);
}

void DicomViewer::Paint(const DrawRequest& request, const Rect& area) {
    std::optional<RealisedPalette> palette;
    std::unique_ptr<SurfaceBuffer> buffer;
    if (images_->Items().GetSize() == 0) {
        directDraw_.Reset();
    } else {
        // Declared before the surface and so destroyed after it, which keeps the palette realised
        // while the surface is in use.
        palette.emplace(request.dc);
        // Drawing into any other device context, such as a container's, goes there directly: the
        // surface then gets a null buffer.
        if (request.toOwnWindow) {
            directDraw_.Check(Window());
            buffer = directDraw_.MakeBuffer(request.dc, area, palette->SystemPalette());
        }
    }
    CSurface surface(request.dc, area, *this, std::move(buffer));
    PaintOn(surface, request.bounds);
}

void DicomViewer::PaintOn(CSurface& surface, const Rect& bounds) {
    // Later steps draw over earlier ones: images, then the viewer's labels, then whatever a
    // DrawEnd2 handler adds through the device context.
    PaintImages(*images_, surface, bounds.TopLeft());
    PaintViewerLabels(*labels_, surface, bounds);
    {
        const HDC dc = surface.GetDC();
        // Handlers may leave other pens, fonts or modes selected. The inner scope restores the
        // context before End is called.
        const SavedDC saved(dc);
        Events().Fire(viewer_event::DrawEnd2, HandleToLong(dc));
    }
    surface.End();
}

bool DicomViewer::IsUsingDirectDraw() {
    // Asked before the first paint, this makes the check itself; afterwards it reports what was
    // found.
    if (!directDraw_.WasAttempted()) {
        directDraw_.Check(Window());
    }
    return directDraw_.IsInUse();
}

std::optional<std::vector<PALETTEENTRY>> DicomViewer::OnGetColorSet() {
    return ViewerPaletteEntries();
}

// Window messages

LRESULT DicomViewer::OnMessage(const WindowMessage& message) {
    // A case that breaks still lets the base class handle the message; one that returns keeps it
    // from the base.
    switch (message.id) {
        case WM_SIZE:
            return OnSize(message);
        case WM_MOVE:
            // The next paint of the viewer's own window checks DirectDraw again.
            directDraw_.Reset();
            break;
        case WM_DISPLAYCHANGE:
        case WM_PALETTECHANGED:
            OnBroadcast(message.id, message.wParam);
            break;
        case WM_QUERYNEWPALETTE:
            if (Flags().paletteSupport) {
                InvalidateControl();
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            // Tells Windows that the background is dealt with; erasing it before each paint would
            // make the picture flicker.
            return TRUE;
        case WM_TIMER:
            if (StepCine(message.wParam)) {
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            if (properties_.useMouseWheel) {
                // The position is in screen coordinates. The casts to short keep the sign, which
                // is negative on a monitor to the left of or above the primary one.
                Events().Fire(viewer_event::MouseWheel, GET_KEYSTATE_WPARAM(message.wParam),
                              GET_WHEEL_DELTA_WPARAM(message.wParam), static_cast<short>(LOWORD(message.lParam)),
                              static_cast<short>(HIWORD(message.lParam)));
                return TRUE;
            }
            break;
    }
    return COleScrollControl::OnMessage(message);
}

LRESULT DicomViewer::OnSize(const WindowMessage& message) {
    directDraw_.Reset();
    // First, or the bars would flash up for an image that is about to be fitted to the smaller window.
    UpdateScrollBars();
    const LRESULT result = COleScrollControl::OnMessage(message);
    images_->RedrawAll();
    // Every cell moves with the size, and the class of a viewer that the exports make keeps the old picture.
    InvalidateControl();
    return result;
}

// Reached from the viewer's own window messages and from the provider's callback. For a palette
// change, wParam is the window that caused it; answering the viewer's own change would realise the
// palette again and could go on without end.
void DicomViewer::OnBroadcast(UINT message, WPARAM wParam) {
    if (message == WM_DISPLAYCHANGE) {
        directDraw_.Reset();
        InvalidateControl();
    } else if (Flags().paletteSupport && reinterpret_cast<HWND>(wParam) != Window()) {
        images_->RedrawAll();
        InvalidateControl();
    }
}

bool DicomViewer::StepCine(UINT_PTR timer) {
    const COwnerArray<DicomImage>& items = images_->Items();
    const std::scoped_lock lock(items.Lock());
    // FindLast gives 0 when the timer belongs to no image, and TryGetAt then gives null. OnMessage
    // passes such a timer on to the base class.
    const CDispPtr<DicomImage> playing =
        items.TryGetAt(items.FindLast([timer](const DicomImage& image) { return image.CineTimerId() == timer; }));
    if (!playing) {
        return false;
    }
    playing->OnCineTimer();
    return true;
}

// Receiving

void DicomViewer::OnImageReceived(const CDispPtr<DicomImage>& image, int association, long& status) {
    LogWrite(association, LogLevel::Events, "ImageReceived Event Actioned");
    // The event starts with the default and may change it; the value it leaves decides whether the
    // image is added.
    bool isAdded = properties_.defaultAdd;
    Events().Fire(viewer_event::ImageReceived, image, association, isAdded, status);
    AddReceived(image, association, isAdded);
}

// Unlike OnImageReceived, this has no status to hand back, and the event gets the connection
// instead of the association number.
void DicomViewer::OnImageReceivedAsync(const CDispPtr<DicomConnection>& connection, const CDispPtr<DicomImage>& image) {
    const int association = connection->AssociationNumber();
    LogWrite(association, LogLevel::Events, "ImageReceivedAsync Event Actioned");
    bool isAdded = properties_.defaultAdd;
    Events().Fire(viewer_event::ImageReceivedAsync, connection, image, isAdded);
    AddReceived(image, association, isAdded);
}

void DicomViewer::AddReceived(const CDispPtr<DicomImage>& image, int association, bool isAdded) {
    LogWrite(association, LogLevel::Events,
             isAdded ? "DicomImage added to Control" : "DicomImage not added to Control");
    // An image that is not added gets no reference from the viewer, so it lives on only if someone
    // else, such as the handler, keeps it.
    if (isAdded) {
        images_->AddImage(image);
    }
}

}  // namespace halvane
