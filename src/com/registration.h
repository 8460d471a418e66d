#pragma once

#include <string>

#include "com/control_description.h"
#include "platform/win32.h"

// The module's entries under HKEY_CLASSES_ROOT. Failures throw SystemError; removing what isn't there is no failure.

namespace halvane {

void RegisterTypeLibrary();
void UnregisterTypeLibrary();

/// As an apartment-threaded class that this module serves in process.
void RegisterComClass(REFCLSID id, const std::wstring& progId);
void UnregisterComClass(REFCLSID id, const std::wstring& progId);

/// The class with what containers look for in a control, and its property pages.
void RegisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control);
void UnregisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control);

}  // namespace halvane
