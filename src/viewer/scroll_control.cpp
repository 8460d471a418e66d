/*
 * Scrolls a window's contents with the window's own scroll bars, which are also where the position
 * is kept; the class itself stores the total size. SetScrollSizes and WM_SIZE lead to UpdateBars,
 * which decides which bars are needed and sets their ranges. Scroll messages and the wheel work
 * out a wanted position, and FollowUser limits it, calls OnScrolled, moves the window and paints
 * at once. The ScrollBar helpers are built anew for each operation and read the system's current
 * values.
 */
#include "viewer/scroll_control.h"

#include <algorithm>
#include <cstdint>

#include "platform/scope_exit.h"

namespace halvane {
namespace {

constexpr int PagesInTotal = 10;
constexpr int LinesInPage = 10;

/// One of a window's own scroll bars, over contents of a given length.
class ScrollBar {
public:
    static ScrollBar Horizontal(HWND window, Size total) { return {window, SB_HORZ, total.width}; }
    static ScrollBar Vertical(HWND window, Size total) { return {window, SB_VERT, total.height}; }

    bool IsShown() const {
        return window_ && (GetWindowLongW(window_, GWL_STYLE) & (bar_ == SB_HORZ ? WS_HSCROLL : WS_VSCROLL));
    }
    int Thickness() const { return GetSystemMetrics(bar_ == SB_HORZ ? SM_CYHSCROLL : SM_CXVSCROLL); }
    int Position() const { return Information().nPos; }

    // The last position is where the final page begins: a total of 1000 with 300 visible has nMax
    // 999 and nPage 300, so 999 - 299 = 700. A hidden bar reads as all zero and gives 0.
    int Limited(int position) const {
        const SCROLLINFO information = Information();
        const int last = information.nMax - std::max(static_cast<int>(information.nPage) - 1, 0);
        return std::clamp(position, 0, std::max(last, 0));
    }

    void MoveThumb(int position) const {
        if (IsShown()) {
            SetScrollPos(window_, bar_, position, TRUE);
        }
    }

    /// The system keeps the position within the new range.
    void Show(int visibleLength) const {
        SetRange(total_ - 1, visibleLength);
        ShowScrollBar(window_, bar_, TRUE);
    }

    void Hide() const {
        if (IsShown()) {
            // Emptying the range puts the thumb at 0, so a bar that is shown again later doesn't
            // start from its old place.
            SetRange(0, 0);
            ShowScrollBar(window_, bar_, FALSE);
        }
    }

    /// Where a WM_HSCROLL or WM_VSCROLL leads.
    int AfterRequest(WPARAM request) const {
        // Results may lie outside the range, as total_ does for SB_BOTTOM; FollowUser limits them.
        // SB_THUMBPOSITION and SB_ENDSCROLL take the default and so change nothing.
        switch (LOWORD(request)) {
            case SB_LINEUP:
                return Position() - Line();
            case SB_LINEDOWN:
                return Position() + Line();
            case SB_PAGEUP:
                return Position() - Page();
            case SB_PAGEDOWN:
                return Position() + Page();
            case SB_THUMBTRACK:
                return TrackPosition(HIWORD(request));
            case SB_TOP:
                return 0;
            case SB_BOTTOM:
                return total_;
            default:
                return Position();
        }
    }

    int AfterWheel(int delta) const {
        UINT linesPerNotch = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &linesPerNotch, 0);
        if (linesPerNotch == WHEEL_PAGESCROLL) {
            return Position() + (delta > 0 ? -Page() : Page());
        }
        // A positive delta means up, hence the sign. With 3 lines a notch and a total of 5000, a
        // delta of -120 gives 3 lines of 50 pixels, so 150 down. The product is formed in 64 bits,
        // so it can't overflow before the clamp.
        const std::int64_t lines = MulDiv(-delta, static_cast<int>(linesPerNotch), WHEEL_DELTA);
        return Position() + static_cast<int>(std::clamp<std::int64_t>(lines * Line(), -total_, Page()));
    }

private:
    ScrollBar(HWND window, int bar, int total) : window_(window), bar_(bar), total_(total) {}

    int Page() const { return std::max(total_ / PagesInTotal, 1); }
    int Line() const { return std::max(Page() / LinesInPage, 1); }

    /// All zero for a bar that is not shown.
    SCROLLINFO Information() const {
        SCROLLINFO information{.cbSize = sizeof information, .fMask = SIF_ALL};
        if (IsShown()) {
            GetScrollInfo(window_, bar_, &information);
        }
        return information;
    }

    void SetRange(int last, int visibleLength) const {
        const SCROLLINFO range{.cbSize = sizeof range,
                               .fMask = SIF_RANGE | SIF_PAGE,
                               .nMax = last,
                               .nPage = static_cast<UINT>(visibleLength)};
        SetScrollInfo(window_, bar_, &range, TRUE);
    }

    /// The message has only 16 bits. The bar has them all, provided that the message came from it.
    int TrackPosition(WORD fromMessage) const {
        const int tracked = Information().nTrackPos;
        // A thumb at 70000 arrives in the message as 4464. The low words agree, so the full 70000
        // is returned.
        return LOWORD(tracked) == fromMessage ? tracked : fromMessage;
    }

    HWND window_;
    int bar_;
    int total_;
};

struct ScrollBars {
    ScrollBars(HWND window, Size total)
        : horizontal(ScrollBar::Horizontal(window, total)), vertical(ScrollBar::Vertical(window, total)) {}

    Point Position() const { return {horizontal.Position(), vertical.Position()}; }
    Point Limited(Point position) const { return {horizontal.Limited(position.x), vertical.Limited(position.y)}; }

    ScrollBar horizontal;
    ScrollBar vertical;
};

}  // namespace

void COleScrollControl::SetScrollSizes(Size total) {
    total_ = {std::clamp(total.width, 0, CoordinateLimit), std::clamp(total.height, 0, CoordinateLimit)};
    UpdateBars();
}

Point COleScrollControl::GetScrollPosition() const {
    return ScrollBars(Window(), total_).Position();
}

void COleScrollControl::SetBarPositions(Point position) {
    const ScrollBars bars(Window(), total_);
    bars.horizontal.MoveThumb(position.x);
    bars.vertical.MoveThumb(position.y);
}

void COleScrollControl::ScrollToPosition(Point position) {
    const Point before = GetScrollPosition();
    SetBarPositions(position);
    // The position is read back because the bars may have limited it. Going from 100 to 150 gives
    // -50, which moves the contents back by 50.
    const Point shift = before - GetScrollPosition();
    if (shift == Point{}) {
        return;
    }
    if (CanBlitScroll()) {
        ScrollWindowEx(Window(), shift.x, shift.y, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    } else {
        InvalidateControl();
    }
}

void COleScrollControl::UpdateBars() {
    // A bar that comes or goes changes the client area, which brings WM_SIZE.
    if (!Window() || isUpdatingBars_) {
        return;
    }
    isUpdatingBars_ = true;
    const ScopeExit done([this] { isUpdatingBars_ = false; });

    const ScrollBars bars(Window(), total_);
    const Size bar{bars.vertical.Thickness(), bars.horizontal.Thickness()};
    // The client area as it would be with both bars gone: 783 wide beside a shown bar of 17 makes
    // 800.
    const Size whole{DisplayRect().Width() + (bars.vertical.IsShown() ? bar.width : 0),
                     DisplayRect().Height() + (bars.horizontal.IsShown() ? bar.height : 0)};
    const bool hasRoom = whole.width > bar.width && whole.height > bar.height;
    if (!hasRoom && DisplayRect().IsEmpty()) {
        return;  // the position outlasts a window that is folded away
    }

    // Either bar can make the other necessary.
    const Size reduced{whole.width - bar.width, whole.height - bar.height};
    // With 800 by 600 and bars of 17, contents of 790 by 700 are too high. The vertical bar leaves
    // 783 of width, so the horizontal one is needed too. Contents of 790 by 590 fit whole and get
    // neither.
    const bool overflows = hasRoom && (total_.width > whole.width || total_.height > whole.height);
    const bool needsHorizontal = overflows && total_.width > reduced.width;
    const bool needsVertical = overflows && total_.height > reduced.height;
    const Size visible{needsVertical ? reduced.width : whole.width, needsHorizontal ? reduced.height : whole.height};

    const Point before = bars.Position();
    needsHorizontal ? bars.horizontal.Show(visible.width) : bars.horizontal.Hide();
    needsVertical ? bars.vertical.Show(visible.height) : bars.vertical.Hide();
    // A window that grows while scrolled to the end, or a bar that goes, pulls the position back,
    // and what is painted no longer matches it.
    if (bars.Position() != before) {
        InvalidateControl();
    }
}

bool COleScrollControl::FollowUser(Point wanted) {
    const ScrollBars bars(Window(), total_);
    // Limiting comes before the comparison, so a request beyond an end already reached counts as
    // no change and causes neither a call to OnScrolled nor a repaint.
    const Point position = bars.Limited(wanted);
    if (position == bars.Position()) {
        return false;
    }
    // OnScrolled comes first, so that the derived class has the new position before UpdateWindow
    // paints.
    OnScrolled(position);
    ScrollToPosition(position);
    UpdateWindow(Window());
    return true;
}

void COleScrollControl::OnScrollRequest(const WindowMessage& message) {
    const ScrollBars bars(Window(), total_);
    const Point now = bars.Position();
    FollowUser(message.id == WM_HSCROLL ? Point{bars.horizontal.AfterRequest(message.wParam), now.y}
                                        : Point{now.x, bars.vertical.AfterRequest(message.wParam)});
}

bool COleScrollControl::DoMouseWheel(int delta) {
    const ScrollBars bars(Window(), total_);
    const Point now = bars.Position();
    // The wheel falls to the horizontal bar only when no vertical one is shown. With neither, the
    // wanted position is limited to 0 and nothing moves.
    return FollowUser(bars.vertical.IsShown() ? Point{now.x, bars.vertical.AfterWheel(delta)}
                                              : Point{bars.horizontal.AfterWheel(delta), now.y});
}

LRESULT COleScrollControl::OnMessage(const WindowMessage& message) {
    switch (message.id) {
        case WM_SIZE:
            UpdateBars();
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // A scroll bar that is a child window names itself, and is the host's.
            if (message.lParam == 0) {
                OnScrollRequest(message);
            }
            return 0;
        case WM_MOUSEWHEEL:
            // With Shift or Control held the wheel scrolls nothing and the result is 0, as it is
            // when the position doesn't change.
            return !(GET_KEYSTATE_WPARAM(message.wParam) & (MK_SHIFT | MK_CONTROL)) &&
                   DoMouseWheel(GET_WHEEL_DELTA_WPARAM(message.wParam));
    }
    return Control::OnMessage(message);
}

}  // namespace halvane
