#pragma once

#include "platform/win32.h"

namespace halvane {

/// Sends WM_TIMER to a window for as long as it lives. A message that is already queued may still arrive afterwards.
class WindowTimer {
public:
    WindowTimer(HWND window, UINT_PTR id, UINT milliseconds) : window_(window), id_(id) {
        SetTimer(window, id, milliseconds, nullptr);
    }
    ~WindowTimer() { KillTimer(window_, id_); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

private:
    HWND window_;
    UINT_PTR id_;
};

}  // namespace halvane
