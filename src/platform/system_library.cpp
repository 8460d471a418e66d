#include "platform/system_library.h"

#include <string>

namespace halvane {
namespace {

/// Empty when the system does not say, with the reason in GetLastError.
std::wstring SystemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);  // which then counts the terminator
    }
}

}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* name, LibraryLoader load) {
    if (const HMODULE library = load(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return library;
    }
    // Windows 7 and Server 2008 R2 know the search flags only with their loader update (KB2533623), and without it
    // refuse them. A full path then names the same file; the altered search looks for its own libraries beside it
    // before anywhere else.
    if (GetLastError() != ERROR_INVALID_PARAMETER) {
        return nullptr;
    }
    const std::wstring folder = SystemFolder();
    if (folder.empty()) {
        return nullptr;
    }
    return load((folder + L'\\' + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace halvane
