#pragma once

#include <memory>
#include <type_traits>

#include "platform/win32.h"

namespace halvane {

template <auto Close>
struct Closer {
    void operator()(auto handle) const { Close(handle); }
};

/// Owns a system handle that is given back through `Close`.
template <class Handle, auto Close>
using Owner = std::unique_ptr<std::remove_pointer_t<Handle>, Closer<Close>>;

using KernelHandle = Owner<HANDLE, &CloseHandle>;
using RegistryKey = Owner<HKEY, &RegCloseKey>;
using Library = Owner<HMODULE, &FreeLibrary>;

}  // namespace halvane
