#pragma once

#include "platform/win32.h"

namespace halvane {

/// LoadLibraryExW, or a stand-in for it.
using LibraryLoader = HMODULE(WINAPI*)(const wchar_t* name, HANDLE reserved, DWORD flags);

/// A library of the system folder, never a file of that name in the host's folder or on the path, where one could have
/// been planted. Null when it cannot be loaded, with the reason in GetLastError.
HMODULE LoadSystemLibrary(const wchar_t* name, LibraryLoader load = &LoadLibraryExW);

}  // namespace halvane
