#pragma once

#include <string>

#include "com/control_description.h"
#include "platform/win32.h"

// The module's entries under HKEY_CLASSES_ROOT. Failures throw SystemError; removing what isn't there is no failure.

namespace halvane {

void RegisterTypeLibrary();
void UnregisterTypeLibrary();

enum class WordSize { This, Other };

/// Whether the class has a key in the view of CLSID that COM reads for a module of the word size. The ProgIDs that
/// name classes are one key for both. A key that cannot be read counts as there.
bool HasClassKey(REFCLSID id, WordSize wordSize);

/// As an apartment-threaded class that this module serves in process.
void RegisterComClass(REFCLSID id, const std::wstring& progId);
void UnregisterComClass(REFCLSID id, const std::wstring& progId);

/// The class with what containers look for in a control, and its property pages.
void RegisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control);
void UnregisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control);

}  // namespace halvane
