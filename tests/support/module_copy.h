#pragma once

#include <filesystem>

#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {

/// A copy of the built module, loaded from a file of its own, so that no other test's objects or settings are in it.
class ModuleCopy {
public:
    ModuleCopy();
    /// Unloads the copy unless Unload has.
    ~ModuleCopy();
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    HMODULE Handle() const { return module_; }
    const std::filesystem::path& Path() const { return path_; }
    bool IsLoaded() const { return GetModuleHandleW(path_.c_str()) != nullptr; }
    void Unload();

    template <class Result, class... Arguments>
    Result Call(const char* name, Arguments... arguments) const {
        void* address = reinterpret_cast<void*>(GetProcAddress(module_, name));
        return reinterpret_cast<Result(WINAPI*)(Arguments...)>(address)(arguments...);
    }

    /// Made by the export CreateNewObject, as a host that links the module late makes it.
    Value NewObject(const char* name) const;

private:
    TempFolder folder_;
    std::filesystem::path path_ = folder_ / "Copy.ocx";
    HMODULE module_ = nullptr;
};

}  // namespace halvane::test
