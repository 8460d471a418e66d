#include "platform/hidden_window.h"

#include "platform/this_module.h"

namespace halvane {

HWND CreateHiddenWindow(const wchar_t* title, HWND parent, WNDPROC procedure, void* data) {
    const HWND window = CreateWindowW(L"STATIC", title, 0, 0, 0, 0, 0, parent, nullptr, ModuleHandle(), nullptr);
    if (window && procedure) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    }
    return window;
}

}  // namespace halvane
