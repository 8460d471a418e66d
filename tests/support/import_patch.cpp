#include "support/import_patch.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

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

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* library, const char* function, void* replacement)
    : entry_(ImportEntry(module, library, function)), original_(Replace(entry_, replacement)) {}

ImportPatch::~ImportPatch() {
    Replace(entry_, original_);
}

}  // namespace halvane::test
