#pragma once

#include "platform/win32.h"

namespace halvane::test {

/// While it lives, a module's calls to one function of a system library go to another in its place, which can call the
/// one that was there through `Original`. The module is the built one for a stand-in of what it calls, or this program
/// for one of what the code linked into it calls.
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* library, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    template <class Function>
    Function* Original() const {
        return reinterpret_cast<Function*>(original_);
    }

private:
    void** entry_;
    void* original_;
};

}  // namespace halvane::test
