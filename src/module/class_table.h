#pragma once

#include <span>

#include "com/dispatch_object.h"
#include "com/member.h"

namespace halvane {

/// One class of the type library.
struct ClassEntry {
    const ClassDescription& (*describe)();
    /// Both null for a class whose objects are only handed out by other objects.
    const wchar_t* progId = nullptr;
    CDispPtr<DispatchObject> (*create)() = nullptr;
    /// Whether CreateNewObject knows the class, by its name in the type library.
    bool creatableByName = false;
};

std::span<const ClassEntry> ClassTable();

}  // namespace halvane
