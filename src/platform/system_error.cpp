#include "platform/system_error.h"

#include <array>

namespace halvane {
namespace {

constexpr std::size_t MaxMessageLength = 198;

DWORD MessageNumber(HRESULT result) {
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : result;
}

}  // namespace

std::string FormatSystemError(DWORD code) {
    std::array<char, 1024> buffer;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer.data(), buffer.size(), nullptr);
    std::string text(buffer.data(), std::min<std::size_t>(length, MaxMessageLength));
    text.erase(text.find_last_not_of("\r\n") + 1);
    return text.empty() ? "Unknown error code (may be winsock error)" : text;
}

SystemError::SystemError(HRESULT result)
    : std::runtime_error(FormatSystemError(MessageNumber(result))), result_(result) {}

bool SystemError::IsOutOfMemory() const {
    return result_ == E_OUTOFMEMORY || result_ == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) ||
           result_ == HRESULT_FROM_WIN32(ERROR_COMMITMENT_LIMIT);
}

void ThrowLastError() {
    const DWORD code = GetLastError();
    throw SystemError(code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(code));
}

}  // namespace halvane
