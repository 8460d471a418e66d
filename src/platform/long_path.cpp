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

bool IsDriveLetter(wchar_t character) {
    return (character >= L'A' && character <= L'Z') || (character >= L'a' && character <= L'z');
}

/// "\\?\C:\...". In the long form "/" is no separator.
bool IsLongDriveName(std::wstring_view name) {
    if (!name.starts_with(LongPrefix)) {
        return false;
    }
    name.remove_prefix(LongPrefix.size());
    return name.size() >= 3 && IsDriveLetter(name[0]) && name[1] == L':' && name[2] == L'\\';
}

/// Only the long names of a drive's or a share's files have a plain form. Others, such as "\\?\Volume{...}\" and
/// "\\?\GLOBALROOT\", would be relative names without their prefix, and found from the current folder.
std::optional<std::wstring> PlainFormOf(std::wstring_view longName) {
    if (longName.starts_with(LongUncPrefix)) {
        return std::wstring(UncPrefix).append(longName.substr(LongUncPrefix.size()));
    }
    if (IsLongDriveName(longName)) {
        return std::wstring(longName.substr(LongPrefix.size()));
    }
    return std::nullopt;
}

/// The full name in its plain form; none for a name that has none, or that cannot be made full.
std::optional<std::wstring> FullPlainName(const std::wstring& name) {
    if (IsTakenAsItIs(name)) {
        return PlainFormOf(name);
    }
    std::optional<std::wstring> full = FullPathName(name);
    if (full && IsTakenAsItIs(*full)) {
        return std::nullopt;
    }
    return full;
}

/// The short form of the folder of a full name, and the file's own name as it is.
std::wstring WithShortFolder(const std::wstring& fullName) {
    const std::size_t nameStart = fullName.find_last_of(L'\\') + 1;
    const std::wstring folder = LongPathName(fullName.substr(0, nameStart));
    const std::optional<std::wstring> shortFolder =
        QueryPath([&](wchar_t* buffer, DWORD size) { return GetShortPathNameW(folder.c_str(), buffer, size); });
    if (!shortFolder) {
        ThrowLastError();
    }
    return PlainFormOf(*shortFolder).value_or(*shortFolder).append(std::wstring_view(fullName).substr(nameStart));
}

}  // namespace

bool IsFullyQualified(std::wstring_view name) {
    return (name.size() >= 3 && name[1] == L':' && IsSeparator(name[2])) ||
           (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]));
}

std::wstring LongPathName(const std::wstring& name) {
    // Making a name that is fully qualified full can only shorten it.
    if (IsTakenAsItIs(name) || (FitsPlainForm(name) && IsFullyQualified(name))) {
        return name;
    }
    const std::optional<std::wstring> full = FullPathName(name);
    if (!full || FitsPlainForm(*full) || IsTakenAsItIs(*full)) {
        return name;
    }
    return LongFormOf(*full);
}

std::wstring PlainPathName(const std::wstring& name, std::size_t limit) {
    const std::optional<std::wstring> full = FullPlainName(name);
    if (!full) {
        return name;
    }
    if (full->size() < limit) {
        return IsTakenAsItIs(name) || name.size() >= limit ? *full : name;
    }
    std::wstring plain = WithShortFolder(*full);
    if (plain.size() >= limit) {
        throw SystemError(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    }
    return plain;
}

}  // namespace halvane
