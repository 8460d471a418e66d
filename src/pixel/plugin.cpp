#include "pixel/plugin.h"

#include <string>

#include "frame/settings.h"
#include "platform/format.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr char LibrarySetting[] = "DllName";
constexpr char EntrySetting[] = "Entry";
constexpr char PrepareSetting[] = "Prepare";

}  // namespace

Plugin LoadPlugin(std::string_view category, std::string_view name) {
    // The name may be a file's transfer syntax, or a format that a host's caller typed.
    const std::string key = Format("%s\\%s\\", category, name);
    const std::wstring libraryName = GetRegPathOfOutsideName(key + LibrarySetting);
    const std::string entryName = GetRegStringOfOutsideName(key + EntrySetting);
    const std::string prepareName = GetRegStringOfOutsideName(key + PrepareSetting);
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

bool IsPluginSetting(std::string_view settingName) {
    const std::string_view last = settingName.substr(settingName.find_last_of("\\/") + 1);
    return EqualsIgnoreCase(last, LibrarySetting) || EqualsIgnoreCase(last, EntrySetting) ||
           EqualsIgnoreCase(last, PrepareSetting);
}

}  // namespace halvane
