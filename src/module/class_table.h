#pragma once

#include <span>

#include "com/control_description.h"
#include "com/dispatch_object.h"
#include "com/member.h"

namespace halvane {

/// One class of the type library.
struct ClassEntry {
    const ClassDescription& (*describe)();
    /// Both null for a class whose objects are only handed out by other objects.
    const wchar_t* progId = nullptr;
    CDispPtr<DispatchObject> (*create)() = nullptr;
    /// Whether CreateNewObject knows the class, by the name in its description.
    bool creatableByName = false;
    /// Null for a class that is no control.
    const ControlDescription& (*control)() = nullptr;

    const char* CoclassName() const { return control ? control().coclassName : describe().name; }
};

std::span<const ClassEntry> ClassTable();

}  // namespace halvane
