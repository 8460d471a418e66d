#include "com/control_input.h"

#include <algorithm>

#include "com/stock_members.h"

namespace halvane {
namespace {

struct MouseButton {
    /// In the events.
    short bit;
    WPARAM heldFlag;
    UINT down;
    UINT secondDown;
    UINT up;
};

constexpr MouseButton Buttons[] = {
    {1, MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
    {2, MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
    {4, MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP},
};

short HeldButtons(const WindowMessage& message) {
    short held = 0;
    for (const MouseButton& button : Buttons) {
        held |= message.wParam & button.heldFlag ? button.bit : 0;
    }
    return held;
}

/// Negative to the left of and above a window that has captured the mouse.
Point PointOf(const WindowMessage& message) {
    return {static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))};
}

}  // namespace

short ShiftState() {
    const auto bit = [](int key, int value) { return GetKeyState(key) < 0 ? value : 0; };
    return static_cast<short>(bit(VK_SHIFT, 1) | bit(VK_CONTROL, 2) | bit(VK_MENU, 4));
}

template <class... Parameters>
void ControlInput::Fire(const Event<Parameters...>& event, std::type_identity_t<Parameters>... arguments) {
    const std::vector<EventDescription>& listed = *control_.Description().events;
    if (std::ranges::find(listed, event.id, &EventDescription::id) != listed.end()) {
        control_.Events().Fire(event, arguments...);
    }
}

std::optional<WindowMessage> ControlInput::FireEvents(WindowMessage message) {
    const Point at = PointOf(message);
    switch (message.id) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
            return OnKey(message);
        case WM_MOUSEMOVE:
            Fire(stock::MouseMove, HeldButtons(message), ShiftState(), at.x, at.y);
            break;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(message.lParam) != control_.Window()) {
                clicking_ = 0;
            }
            break;
    }
    for (const MouseButton& button : Buttons) {
        if (message.id == button.down || message.id == button.secondDown) {
            OnButtonDown(button.bit, at, message.id == button.secondDown);
        } else if (message.id == button.up) {
            OnButtonUp(button.bit, at, HeldButtons(message));
        }
    }
    return message;
}

std::optional<WindowMessage> ControlInput::OnKey(WindowMessage message) {
    auto key = static_cast<short>(message.wParam);
    if (message.id == WM_CHAR) {
        Fire(stock::KeyPress, key);
    } else {
        Fire(message.id == WM_KEYUP || message.id == WM_SYSKEYUP ? stock::KeyUp : stock::KeyDown, key, ShiftState());
    }
    message.wParam = static_cast<WORD>(key);
    return key != 0 ? std::optional(message) : std::nullopt;
}

void ControlInput::OnButtonDown(short button, Point at, bool isSecondClick) {
    // A system class sees to the focus and the capture itself.
    if (!control_.ControlKind().systemClass) {
        SetFocus(control_.Window());
        SetCapture(control_.Window());
    }
    if (isSecondClick) {
        Fire(stock::DblClick);
    } else {
        clicking_ |= button;
        Fire(stock::MouseDown, button, ShiftState(), at.x, at.y);
    }
}

void ControlInput::OnButtonUp(short button, Point at, short stillHeld) {
    const bool isClick = (clicking_ & button) && control_.DisplayRect().Contains(at);
    clicking_ &= ~button;
    if (!control_.ControlKind().systemClass && stillHeld == 0 && GetCapture() == control_.Window()) {
        ReleaseCapture();
    }
    Fire(stock::MouseUp, button, ShiftState(), at.x, at.y);
    if (isClick) {
        Fire(stock::Click);
    }
}

}  // namespace halvane
