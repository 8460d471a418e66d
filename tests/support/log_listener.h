#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frame/log_window.h"
#include "platform/handle.h"

namespace halvane::test {

/// A window that receives the log of the code linked into the test program.
class LogListener {
public:
    explicit LogListener(LogLevel level) {
        SetWindowLongPtrW(Window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Receive));
        RegisterLogWindow(Window(), level);
    }
    ~LogListener() { UnregisterLogWindow(Window()); }

    HWND Window() const { return window_.get(); }

    /// The lines that have arrived since the last call, without their times.
    std::vector<std::string> Lines() {
        for (MSG message; PeekMessageW(&message, Window(), LogItemMessage, LogItemMessage, PM_REMOVE);) {
            DispatchMessageW(&message);
        }
        return std::exchange(lines_, {});
    }

private:
    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM first, LPARAM second) {
        if (message != LogItemMessage) {
            return DefWindowProcW(window, message, first, second);
        }
        if (const std::optional<CLogItem> item = TakeLogItem(window)) {
            auto* self = reinterpret_cast<LogListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            self->lines_.push_back(item->text.substr(item->text.find('(')));
        }
        return 0;
    }

    std::vector<std::string> lines_;
    Owner<HWND, &DestroyWindow> window_{
        CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)};
};

}  // namespace halvane::test
