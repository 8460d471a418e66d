#pragma once

#include <string>

#include "platform/win32.h"

// The module's entries under HKEY_CLASSES_ROOT. Failures throw SystemError; removing what isn't there is no failure.

namespace halvane {

void RegisterTypeLibrary();
void UnregisterTypeLibrary();

/// As an apartment-threaded class that this module serves in process.
void RegisterComClass(REFCLSID id, const std::wstring& progId);
void UnregisterComClass(REFCLSID id, const std::wstring& progId);

}  // namespace halvane
