#pragma once

#include "platform/win32.h"

namespace halvane {

/// A window that nobody sees, of the system's "STATIC" class, since a class that the module registered would outlive
/// the module. Under HWND_MESSAGE it is message-only, and no broadcast reaches it. A procedure, when given, takes over
/// its messages, and finds `data` in GWLP_USERDATA. Null when it cannot be made, with the reason in GetLastError.
HWND CreateHiddenWindow(const wchar_t* title, HWND parent, WNDPROC procedure = nullptr, void* data = nullptr);

}  // namespace halvane
