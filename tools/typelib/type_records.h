#pragma once

#include <filesystem>

#include "platform/win32.h"

namespace halvane {

/// Brings the type records of a library that Wine has saved to the form that IDL compilers give them. Wine marks a
/// dispatch interface as a wrapper around IDispatch's own functions, and makes an enumeration as wide as a pointer;
/// ICreateTypeInfo has no way to say otherwise.
void NormaliseTypeRecords(const std::filesystem::path& library, SYSKIND system);

}  // namespace halvane
