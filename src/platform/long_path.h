#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32.h"

// Windows refuses a name of MAX_PATH characters or more, counted once it is made full, unless it is written in the
// long form "\\?\C:\..." or "\\?\UNC\server\share\...". A host's executable may opt out of that limit from Windows 10
// 1607 on; a DLL cannot.

namespace halvane {

/// The path that `query(buffer, size)` writes, which returns its length, or the size that it needs; none when it fails.
std::optional<std::wstring> QueryPath(auto query) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = query(path.data(), static_cast<DWORD>(path.size()));
        const bool fitted = length < path.size();
        path.resize(fitted ? length : length + 1);
        if (fitted) {
            return length == 0 ? std::nullopt : std::optional(path);
        }
    }
}

/// "C:\...", or "\\server\share\..." and the other names that begin with two separators: the name of one file whatever
/// the current drive and folder.
bool IsFullyQualified(std::wstring_view name);

/// A name that the system's wide-character file calls take at any length: the name itself while the system would
/// take it as it is, and otherwise the long form of its full path. The long form reaches the file system without
/// the system's own normalisation, so it is made full first. A name that is already in that form, or names a device
/// ("\\.\"), is left as it is, and so is one that cannot be made full, for the call to refuse.
std::wstring LongPathName(const std::wstring& name);

/// For the calls that are documented with no long form, which take a name of fewer than `limit` characters (its
/// terminating null fills the limit): MAX_PATH, or less where a call is documented so. The name itself while its full
/// path fits, and otherwise the full path, with the short (8.3) form of its folder if that is needed, which has to
/// exist. The file's own name is kept, as a file that is yet to be made has no short name. A long name of a drive's or
/// a share's file is given in its plain form; any other long name, a device's and one that cannot be made full are
/// left as they are, for the call to take or refuse. Raises SystemError ERROR_FILENAME_EXCED_RANGE when the name is
/// still too long: a volume may keep no short names.
std::wstring PlainPathName(const std::wstring& name, std::size_t limit = MAX_PATH);

}  // namespace halvane
