#pragma once

#include <string>
#include <string_view>

#include "platform/handle.h"

namespace halvane {

/// The image that this code is linked into, which also holds its resources.
HMODULE ModuleHandle();
std::wstring ModulePath();
bool IsInsideModule(const void* address);

/// A string resource; empty when the language doesn't have it.
std::wstring_view ModuleString(unsigned id, LANGID language);

/// A string resource in the language that the system picks, or else in English.
std::wstring_view SystemChoiceString(unsigned id);

/// Keeps the module mapped, whatever the host frees.
Library PinModule();

}  // namespace halvane
