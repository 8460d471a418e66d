#pragma once

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/win32.h"

// Results that the caller of a COM method frees with CoTaskMemFree.

namespace halvane {

template <class T>
[[nodiscard]] T* AllocateForCaller(std::size_t bytes) {
    void* memory = CoTaskMemAlloc(bytes);
    if (!memory) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

[[nodiscard]] inline wchar_t* CopyForCaller(std::wstring_view text) {
    auto* copy = AllocateForCaller<wchar_t>((text.size() + 1) * sizeof(wchar_t));
    *std::ranges::copy(text, copy).out = L'\0';
    return copy;
}

}  // namespace halvane
