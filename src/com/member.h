#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "com/automation_type.h"
#include "com/guids.h"

// What IDispatch and the type library are both derived from. Rows are made with the functions of dispatch_table.h.

namespace halvane {

class Arguments;
class DispatchObject;

/// One way of calling a member: a method's body, or a property's getter or setter.
struct Accessor {
    Variant (*call)(DispatchObject&, const Arguments&) = nullptr;
    /// A setter's last parameter is the new value.
    std::span<const TypeDescription> parameters;
    TypeDescription result;

    explicit operator bool() const { return call != nullptr; }
};

/// The names of a member's parameters, without a setter's new value.
using ParameterNames = std::vector<const char*>;

struct Member {
    enum class Visibility { Listed, Hidden, Undeclared };

    DISPID id;
    const char* name;
    ParameterNames parameterNames;
    const char* help;
    bool isMethod = false;
    /// The method or getter.
    Accessor read = {};
    Accessor write = {};
    Visibility visibility = Visibility::Listed;
    /// Set when the member also answers to DISPID_VALUE: the hidden name under which it does.
    const char* defaultName = nullptr;

    /// In the type library, but not shown by object browsers.
    Member Hidden() &&;
    /// Callable by name and id, but not in the type library.
    Member Undeclared() &&;
    Member Default(const char* hiddenName) &&;
};

class DispatchTable {
public:
    DispatchTable(std::initializer_list<Member> members) : DispatchTable(std::vector(members)) {}
    /// For a class with so many members that they are listed by subject.
    static DispatchTable Join(std::initializer_list<std::vector<Member>> groups);

    /// In the order given; a default member is followed by its hidden twin.
    std::span<const Member> Members() const { return members_; }
    const Member* Find(DISPID id) const;
    /// Without regard to case.
    const Member* Find(std::string_view name) const;

private:
    explicit DispatchTable(const std::vector<Member>& members);

    std::vector<Member> members_;
    std::unordered_map<DISPID, std::size_t> byId_;
    std::unordered_map<std::string, std::size_t> byName_;
};

struct EventDescription {
    DISPID id;
    const char* name;
    ParameterNames parameterNames;
    const char* help;
    std::span<const TypeDescription> parameters;
};

/// An automation class "X", with its dispatch interface "IX" and, when it fires events, the interface "IXEvents".
struct ClassDescription {
    const char* name;
    ClassNumber number;
    const char* help;
    DispatchTable members;
    std::optional<std::vector<EventDescription>> events = std::nullopt;

    GUID ClassId() const { return MakeGuid(GuidKind::Class, number); }
    GUID InterfaceId() const { return MakeGuid(GuidKind::Interface, number); }
    GUID EventsId() const { return MakeGuid(GuidKind::Events, number); }
};

}  // namespace halvane
