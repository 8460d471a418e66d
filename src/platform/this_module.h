#pragma once

#include <string>

#include "platform/handle.h"

namespace halvane {

/// The image that this code is linked into, which also holds its resources.
HMODULE ModuleHandle();
std::wstring ModulePath();
bool IsInsideModule(const void* address);
/// A string resource in the language that the system picks; empty when there is none.
std::wstring ModuleString(unsigned id);

/// Keeps the module mapped, whatever the host frees.
Library PinModule();

}  // namespace halvane
