#pragma once

#include <stdexcept>
#include <string>

#include "platform/win32.h"

namespace halvane {

/// The system's text for an error code or HRESULT, without its line end.
std::string FormatSystemError(DWORD code);

/// A failed call to Windows or COM; `what()` is the system's text.
class SystemError : public std::runtime_error {
public:
    explicit SystemError(HRESULT result);
    HRESULT Result() const { return result_; }
    /// Memory or address space has run out, however the system said so.
    bool IsOutOfMemory() const;

private:
    HRESULT result_;
};

[[noreturn]] void ThrowLastError();

inline void Check(HRESULT result) {
    if (FAILED(result)) {
        throw SystemError(result);
    }
}

}  // namespace halvane
