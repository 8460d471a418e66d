#pragma once

#include <atomic>

#include "com/control.h"

namespace halvane {

/// A control's window, whose messages go to the control. A system class asks its parent for its colours, and not every
/// container passes the question back, so in a parent such a window sits inside a reflector of the same size.
class ControlWindow {
public:
    explicit ControlWindow(Control& control) : control_(control) {}
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    HWND Handle() const { return handle_; }
    /// The window that the container sees.
    HWND Outer() const { return reflector_ ? reflector_ : Handle(); }

    /// False when the system refuses.
    bool Create(const WindowRequest& request);
    void Destroy();

    /// In the parent's coordinates.
    void Move(const Rect& place, const Rect& clip) const;
    void ShowBorder(bool show) const;

    /// What the window's class does with a message.
    LRESULT Default(const WindowMessage& message) const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT id, WPARAM wParam, LPARAM lParam);
    void Attach(HWND window);
    void OnLastMessage(HWND window);

    Control& control_;
    std::atomic<HWND> handle_ = nullptr;
    HWND reflector_ = nullptr;
    WNDPROC classProcedure_ = nullptr;
};

}  // namespace halvane
