#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/handle.h"

namespace halvane::test {
namespace {

struct Request {
    std::wstring name;
    DWORD flags;
};

std::vector<Request> requests;

/// The loader of Windows 7 without its update, which refuses the search flags and otherwise does as asked.
HMODULE WINAPI OldLoader(const wchar_t* name, HANDLE reserved, DWORD flags) {
    constexpr DWORD SearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                  LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                                  LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    requests.push_back({name, flags});
    if (flags & SearchFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(name, reserved, flags);
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH]{};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

TEST(SystemLibrary, IsTheSystemFoldersFileAlsoForALoaderThatKnowsNoSearchFlags) {
    for (const wchar_t* name : {L"msvfw32.dll", L"avifil32.dll", L"secur32.dll", L"ddraw.dll"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const Library library(LoadSystemLibrary(name));
        ASSERT_TRUE(library);
        requests.clear();
        const Library old(LoadSystemLibrary(name, &OldLoader));
        EXPECT_EQ(old.get(), library.get());
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests.back().name, SystemFolder() + L'\\' + name);
        EXPECT_EQ(requests.back().flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    }
}

TEST(SystemLibrary, AMissingOneIsNullWithTheLoadersReason) {
    for (const LibraryLoader load : {LibraryLoader{&LoadLibraryExW}, LibraryLoader{&OldLoader}}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadSystemLibrary(L"nowhere_at_all.dll", load), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

}  // namespace
}  // namespace halvane::test
