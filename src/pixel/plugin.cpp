#include "pixel/plugin.h"

#include <string>

#include "frame/settings.h"
#include "platform/format.h"

namespace halvane {

Plugin LoadPlugin(std::string_view category, std::string_view name) {
    const std::string key = Format("%s\\%s\\", category, name);
    const std::wstring libraryName = GetRegPath(key + "DllName", L"");
    const std::string entryName = GetRegString(key + "Entry", "");
    const std::string prepareName = GetRegString(key + "Prepare", "");
    if (libraryName.empty() || entryName.empty()) {
        return {};
    }
    Library library(LoadLibraryW(libraryName.c_str()));
    const FARPROC entry = library ? GetProcAddress(library.get(), entryName.c_str()) : nullptr;
    if (!entry) {
        return {};
    }
    const FARPROC prepare = prepareName.empty() ? nullptr : GetProcAddress(library.get(), prepareName.c_str());
    return {std::move(library), entry, prepare};
}

}  // namespace halvane
