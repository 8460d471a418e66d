#pragma once

#include "platform/win32.h"

namespace halvane {

/// Returns when the user has closed it. Without a parent, it belongs to the thread's active window.
void ShowAboutBox(HWND parent);

}  // namespace halvane
