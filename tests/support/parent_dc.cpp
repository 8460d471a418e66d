#include "support/parent_dc.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/host.h"

namespace halvane::test {
namespace {

/// The entry of a module's import table through which it calls a function of a system library.
void** ImportEntry(HMODULE module, const char* library, const char* function) {
    const auto base = reinterpret_cast<std::uint8_t*>(module);
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const FARPROC wanted = GetProcAddress(GetModuleHandleA(library), function);
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->FirstThunk != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) {
            continue;
        }
        for (auto* thunk = reinterpret_cast<void**>(base + entry->FirstThunk); *thunk; ++thunk) {
            if (*thunk == reinterpret_cast<void*>(wanted)) {
                return thunk;
            }
        }
    }
    throw std::logic_error(std::string("The module does not import ") + function);
}

/// Returns the function that was there.
void* Replace(void** entry, void* function) {
    DWORD protection = 0;
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
    void* const before = std::exchange(*entry, function);
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return before;
}

bool IsViewerInWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, std::size(name));
    return GetParent(window) && std::wcscmp(name, L"VIEWER") == 0;
}

HDC WINAPI ParentsDC(HWND window) {
    if (!IsViewerInWindow(window)) {
        return GetDC(window);
    }
    const HWND parent = GetParent(window);
    const HDC dc = GetDCEx(parent, nullptr, DCX_CACHE);
    POINT origin{};
    MapWindowPoints(window, parent, &origin, 1);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    return dc;
}

int WINAPI ReleaseParentsDC(HWND window, HDC dc) {
    return ReleaseDC(IsViewerInWindow(window) ? GetParent(window) : window, dc);
}

struct Patch {
    void** entry;
    void* original;
};

Patch getDC{};
Patch releaseDC{};

Patch Install(const char* function, void* replacement) {
    void** const entry = ImportEntry(BuiltModule(), "user32.dll", function);
    return {entry, Replace(entry, replacement)};
}

}  // namespace

ParentDCStandIn::ParentDCStandIn() {
    getDC = Install("GetDC", reinterpret_cast<void*>(&ParentsDC));
    releaseDC = Install("ReleaseDC", reinterpret_cast<void*>(&ReleaseParentsDC));
}

ParentDCStandIn::~ParentDCStandIn() {
    Replace(getDC.entry, getDC.original);
    Replace(releaseDC.entry, releaseDC.original);
}

}  // namespace halvane::test
