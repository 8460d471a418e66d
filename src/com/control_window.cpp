#include "com/control_window.h"

#include <utility>

#include "com/dispatch_exception.h"
#include "platform/gdi.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

/// Not GWLP_USERDATA, which belongs to the host as much as to the control.
constexpr const wchar_t* OwnerProperty = L"Halvane.Control";
constexpr UINT Quietly = SWP_NOZORDER | SWP_NOACTIVATE;

/// The class outlives the module, so its procedure is the system's and each window is given the module's.
const wchar_t* PlainClass() {
    const WNDCLASSW plain{.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                          .lpfnWndProc = &DefWindowProcW,
                          .hInstance = ModuleHandle(),
                          .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                          .lpszClassName = L"HalvaneControl"};
    RegisterClassW(&plain);
    return plain.lpszClassName;
}

/// Hidden, empty and without a border, which a system class would otherwise take over for good.
HWND NewWindow(const wchar_t* windowClass, const WindowRequest& request) {
    const INT_PTR id = request.styles & WS_CHILD ? request.id : 0;
    return CreateWindowExW(0, windowClass, request.title, request.styles & ~(WS_VISIBLE | WS_BORDER), 0, 0, 0, 0,
                           request.parent, reinterpret_cast<HMENU>(id), ModuleHandle(), nullptr);
}

WNDPROC ReplaceProcedure(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

LRESULT CALLBACK Reflect(HWND reflector, UINT id, WPARAM wParam, LPARAM lParam) {
    if (const HWND inner = GetWindow(reflector, GW_CHILD)) {
        switch (id) {
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORSTATIC:
                return SendMessageW(inner, OCM__BASE + id, wParam, lParam);
            case WM_SIZE:
                SetWindowPos(inner, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), Quietly);
                return 0;
            case WM_SETFOCUS:
                SetFocus(inner);
                return 0;
        }
    }
    return DefWindowProcW(reflector, id, wParam, lParam);
}

}  // namespace

bool ControlWindow::Create(const WindowRequest& request) {
    const ControlDescription& kind = control_.ControlKind();
    WindowRequest inner = request;
    if (kind.systemClass && request.parent) {
        reflector_ = NewWindow(PlainClass(), request);
        ReplaceProcedure(reflector_, &Reflect);
        inner = {.parent = reflector_, .styles = WS_CHILD};
    }
    inner.styles |= kind.extraStyles;
    const wchar_t* const windowClass = request.windowClass ? request.windowClass : PlainClass();
    Attach(NewWindow(kind.systemClass ? kind.systemClass : windowClass, inner));
    if (!Handle()) {
        Destroy();
        return false;
    }
    control_.OnWindowCreated();
    ShowBorder((request.styles & WS_BORDER) || control_.BorderStyle() != 0);
    Move(request.place, request.place);
    if (reflector_) {
        ShowWindow(Handle(), SW_SHOWNA);
    }
    if (request.styles & WS_VISIBLE) {
        ShowWindow(Outer(), SW_SHOWNA);
    }
    return true;
}

void ControlWindow::Attach(HWND window) {
    if (window && SetPropW(window, OwnerProperty, this)) {
        classProcedure_ = ReplaceProcedure(window, &Procedure);
        handle_ = window;
    }
}

void ControlWindow::Destroy() {
    const HWND outer = Outer();
    if (outer && !DestroyWindow(outer)) {
        // Only a window's own thread can destroy it. It is cut loose, and closes when that thread gets to it.
        if (const HWND window = Handle()) {
            ReplaceProcedure(window, classProcedure_);
            OnLastMessage(window);
        }
        ReplaceProcedure(outer, &DefWindowProcW);
        PostMessageW(outer, WM_CLOSE, 0, 0);
    }
    reflector_ = nullptr;
}

void ControlWindow::OnLastMessage(HWND window) {
    RemovePropW(window, OwnerProperty);
    handle_ = nullptr;
    reflector_ = nullptr;
    Guarded([&] { control_.OnWindowDestroyed(window); });
}

void ControlWindow::Move(const Rect& place, const Rect& clip) const {
    if (!Handle()) {
        return;
    }
    const RECT visible = place.Intersection(clip).Moved(-place.TopLeft()).ToRECT();
    GdiRegion region(clip.Contains(place) ? nullptr : CreateRectRgnIndirect(&visible));
    if (SetWindowRgn(Outer(), region.get(), TRUE)) {
        static_cast<void>(region.release());  // now the window's
    }
    SetWindowPos(Outer(), nullptr, place.left, place.top, place.Width(), place.Height(), Quietly);
}

void ControlWindow::ShowBorder(bool show) const {
    const HWND window = Handle();
    if (!window) {
        return;
    }
    const LONG styles = GetWindowLongW(window, GWL_STYLE);
    const LONG wanted = show ? styles | WS_BORDER : styles & ~WS_BORDER;
    if (wanted != styles) {
        SetWindowLongW(window, GWL_STYLE, wanted);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, Quietly | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    }
}

LRESULT ControlWindow::Default(const WindowMessage& message) const {
    const HWND window = Handle();
    return window ? CallWindowProcW(classProcedure_, window, message.id, message.wParam, message.lParam) : 0;
}

LRESULT CALLBACK ControlWindow::Procedure(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<ControlWindow*>(GetPropW(window, OwnerProperty));
    if (!self) {
        return DefWindowProcW(window, id, wParam, lParam);
    }
    const CDispPtr<Control> control(&self->control_);  // an event handler may drop the host's last reference
    LRESULT result = 0;
    Guarded([&] { result = control->OnMessage({id, wParam, lParam}); });
    if (id == WM_NCDESTROY) {
        self->OnLastMessage(window);
    }
    return result;
}

}  // namespace halvane
