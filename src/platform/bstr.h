#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "platform/win32.h"

namespace halvane {

/// The characters of a BSTR, which may be null and may hold NUL characters.
inline std::wstring_view ViewBstr(BSTR text) {
    return {text ? text : L"", SysStringLen(text)};
}

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!text_) {
            throw std::bad_alloc();
        }
    }
    Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~Bstr() { SysFreeString(text_); }

    static Bstr Adopt(BSTR text) {
        Bstr owner;
        owner.text_ = text;
        return owner;
    }

    BSTR Get() const { return text_; }
    std::wstring_view View() const { return ViewBstr(text_); }
    [[nodiscard]] BSTR Detach() { return std::exchange(text_, nullptr); }

    /// The address for an out-parameter.
    BSTR* Receive() {
        SysFreeString(Detach());
        return &text_;
    }

private:
    BSTR text_ = nullptr;
};

}  // namespace halvane
