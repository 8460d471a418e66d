#include "platform/long_path.h"

#include <string_view>

#include "platform/system_error.h"

namespace halvane {
namespace {

constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view LongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view UncPrefix = L"\\\\";

bool IsSeparator(wchar_t character) {
    return character == L'\\' || character == L'/';
}

/// "\\?\" and "\??\" reach the file system as they are, and "\\.\" names a device.
bool IsTakenAsItIs(std::wstring_view name) {
    return name.starts_with(LongPrefix) || name.starts_with(L"\\??\\") || name.starts_with(L"\\\\.\\");
}

/// "C:\..." or "\\server\share\...": making such a name full can only shorten it.
bool IsFullyQualified(std::wstring_view name) {
    return (name.size() >= 3 && name[1] == L':' && IsSeparator(name[2])) ||
           (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]));
}

bool FitsPlainForm(std::wstring_view fullName) {
    return fullName.size() < MAX_PATH;
}

std::optional<std::wstring> FullPathName(const std::wstring& name) {
    return QueryPath(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(name.c_str(), size, buffer, nullptr); });
}

std::wstring LongFormOf(const std::wstring& fullName) {
    if (fullName.starts_with(UncPrefix)) {
        return std::wstring(LongUncPrefix).append(std::wstring_view(fullName).substr(UncPrefix.size()));
    }
    return std::wstring(LongPrefix).append(fullName);
}

std::wstring PlainFormOf(std::wstring_view longName) {
    if (longName.starts_with(LongUncPrefix)) {
        return std::wstring(UncPrefix).append(longName.substr(LongUncPrefix.size()));
    }
    if (longName.starts_with(LongPrefix)) {
        longName.remove_prefix(LongPrefix.size());
    }
    return std::wstring(longName);
}

}  // namespace

std::wstring LongPathName(const std::wstring& name) {
    if (IsTakenAsItIs(name) || (FitsPlainForm(name) && IsFullyQualified(name))) {
        return name;
    }
    const std::optional<std::wstring> full = FullPathName(name);
    if (!full || FitsPlainForm(*full) || IsTakenAsItIs(*full)) {
        return name;
    }
    return LongFormOf(*full);
}

std::wstring PlainPathName(const std::wstring& name) {
    const std::wstring longName = LongPathName(name);
    if (!longName.starts_with(LongPrefix)) {
        return name;
    }
    if (std::wstring plain = PlainFormOf(longName); FitsPlainForm(plain)) {
        return plain;
    }
    const std::size_t folderEnd = longName.find_last_of(L'\\');
    const std::wstring folder = longName.substr(0, folderEnd);
    const std::optional<std::wstring> shortFolder =
        QueryPath([&](wchar_t* buffer, DWORD size) { return GetShortPathNameW(folder.c_str(), buffer, size); });
    if (!shortFolder) {
        ThrowLastError();
    }
    std::wstring plain = PlainFormOf(*shortFolder).append(std::wstring_view(longName).substr(folderEnd));
    if (!FitsPlainForm(plain)) {
        throw SystemError(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    }
    return plain;
}

}  // namespace halvane
