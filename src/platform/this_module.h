#pragma once

#include <string>

#include "platform/handle.h"

namespace halvane {

/// The image that this code is linked into, which also holds its resources.
HMODULE ModuleHandle();
std::wstring ModulePath();
bool IsInsideModule(const void* address);

/// Keeps the module mapped, whatever the host frees.
Library PinModule();

}  // namespace halvane
