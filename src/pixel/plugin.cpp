#include "pixel/plugin.h"

#include <filesystem>
#include <string>

#include "frame/log.h"
#include "frame/processor_fault.h"
#include "frame/settings.h"
#include "platform/format.h"
#include "platform/long_path.h"
#include "platform/system_error.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr char LibrarySetting[] = "DllName";
constexpr char EntrySetting[] = "Entry";
constexpr char PrepareSetting[] = "Prepare";

/// A library named by a full path is searched for its own imports in its own folder first, where codecs ship the
/// libraries that they need; LoadLibrary would look in the host's folder and on the system's path alone. For any
/// other name that flag is not defined, and the system's usual search stands. LoadLibraryExW is documented with no
/// long form of a name, so a full path is given in the plain form, with the short form of its folder if it is too long
/// for that. Null, with the reason in GetLastError, when it cannot be loaded.
Library LoadLibraryNamed(const std::wstring& name) {
    // The altered search finds the folder by the last backslash.
    std::filesystem::path path(name);
    path.make_preferred();
    // Not path.is_absolute(): this standard library takes neither a share's name nor a long one for a full path.
    if (!IsFullyQualified(path.native())) {
        return Library(LoadLibraryExW(path.c_str(), nullptr, 0));
    }
    try {
        return Library(LoadLibraryExW(PlainPathName(path.wstring()).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    } catch (const SystemError& error) {
        SetLastError(HRESULT_CODE(error.Result()));
        return {};
    }
}

/// The module that holds the code or data at `address`, or null for none. With
/// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the handle is good only while the module stays loaded.
HMODULE ModuleAt(const void* address, DWORD keep) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | keep, static_cast<LPCWSTR>(address), &module);
    return module;
}

void LogUnusable(const std::wstring& libraryName, std::string_view what, DWORD reason) {
    LogPrintf(NoAssociation, LogLevel::Warnings, "Plug-in %s %s: %s", Narrow(libraryName), what,
              FormatSystemError(reason));
}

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
    Library library = LoadLibraryNamed(libraryName);
    if (!library) {
        const DWORD reason = GetLastError();
        LogUnusable(libraryName, "cannot be loaded", reason);
        return {};
    }
    const FARPROC entry = GetProcAddress(library.get(), entryName.c_str());
    if (!entry) {
        // Before Format, which may change it: the order in which arguments are evaluated is unspecified.
        const DWORD reason = GetLastError();
        LogUnusable(libraryName, Format("has no entry %s", entryName), reason);
        return {};
    }
    const FARPROC prepare = prepareName.empty() ? nullptr : GetProcAddress(library.get(), prepareName.c_str());
    return {std::move(library), entry, prepare};
}

void ReportFailedCall(const void* entry, const ProcessorFault& raised) {
    const bool isFault = IsProcessorFault(raised.code);
    const HMODULE library =
        ModuleAt(entry, isFault ? GET_MODULE_HANDLE_EX_FLAG_PIN : GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    // A fault may lie in a library that the plug-in uses, or in the C runtime, and its address is read against that
    // module. The address of an exception that software raised is the system's, which says nothing of the plug-in.
    const HMODULE faulted =
        isFault ? ModuleAt(reinterpret_cast<const void*>(raised.address), GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)
                : nullptr;
    TranslateForeignException(raised, faulted ? faulted : library);
}

bool IsPluginSetting(std::string_view settingName) {
    const std::string_view last = settingName.substr(settingName.find_last_of("\\/") + 1);
    return EqualsIgnoreCase(last, LibrarySetting) || EqualsIgnoreCase(last, EntrySetting) ||
           EqualsIgnoreCase(last, PrepareSetting);
}

}  // namespace halvane
