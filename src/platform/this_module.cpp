#include "platform/this_module.h"

#include <cstdint>

#include "platform/system_error.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace halvane {

HMODULE ModuleHandle() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

std::wstring ModulePath() {
    for (std::wstring path(MAX_PATH, L'\0');; path.resize(path.size() * 2)) {
        const DWORD length = GetModuleFileNameW(ModuleHandle(), path.data(), path.size());
        if (length == 0) {
            ThrowLastError();
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
    }
}

bool IsInsideModule(const void* address) {
    const auto base = reinterpret_cast<std::uintptr_t>(ModuleHandle());
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    return reinterpret_cast<std::uintptr_t>(address) - base < headers->OptionalHeader.SizeOfImage;
}

std::wstring ModuleString(unsigned id) {
    const wchar_t* text = L"";
    // Without a buffer size, the call gives the address of the resource's own text.
    const int length = LoadStringW(ModuleHandle(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

Library PinModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&__ImageBase), &module)) {
        ThrowLastError();
    }
    return Library(module);
}

}  // namespace halvane
