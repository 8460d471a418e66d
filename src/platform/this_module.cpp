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

// A string table is stored in blocks of sixteen strings, each after a word that gives its length.
std::wstring_view ModuleString(unsigned id, LANGID language) {
    constexpr unsigned StringsPerBlock = 16;
    const HMODULE module = ModuleHandle();
    const HRSRC block = IS_INTRESOURCE(id)
                            ? FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / StringsPerBlock + 1), language)
                            : nullptr;
    const auto* counted = static_cast<const wchar_t*>(block ? LockResource(LoadResource(module, block)) : nullptr);
    if (!counted) {
        return {};
    }
    for (unsigned skipped = 0; skipped < id % StringsPerBlock; ++skipped) {
        counted += 1 + *counted;
    }
    return {counted + 1, *counted};
}

std::wstring_view SystemChoiceString(unsigned id) {
    // Asked for the neutral language, the system picks a whole block, in which this string may be untranslated.
    const std::wstring_view text = ModuleString(id, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    return text.empty() ? ModuleString(id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) : text;
}

Library PinModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&__ImageBase), &module)) {
        ThrowLastError();
    }
    return Library(module);
}

}  // namespace halvane
