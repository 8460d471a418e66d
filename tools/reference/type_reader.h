#pragma once

#include <string>
#include <vector>

#include "platform/smart_ptr.h"
#include "platform/win32.h"

// A type library as plain data, with types named as in Visual Basic and texts in UTF-8.

namespace halvane {

/// A method, an event, or a property with all its accessors.
struct MemberEntry {
    DISPID id;
    std::string name;
    std::string help;
    /// An optional one is in square brackets.
    std::vector<std::string> parameters;
    /// Empty when there is no result.
    std::string type;
    bool isMethod = false;
    bool canRead = false;
    bool canWrite = false;
};

struct ConstantEntry {
    std::string name;
    std::string value;
};

/// A class, an enumeration or a module of constants. Hidden members are left out.
struct TypeEntry {
    TYPEKIND kind;
    GUID id;
    std::string name;
    std::string help;
    std::vector<MemberEntry> members;
    std::vector<MemberEntry> events;
    std::vector<ConstantEntry> constants;
};

/// Types and members come in the order of their names.
std::vector<TypeEntry> ReadTypes(ITypeLib& library);

}  // namespace halvane
