/*
 * Builds the table in which dispatch calls look up members: rows in a vector, with one map from
 * ids and one from upper-cased names to positions in it. Construction checks the rows and throws
 * std::logic_error for a faulty one. Hidden, Undeclared and Default change a temporary row and
 * return it, so they can be chained.
 */
#include "com/member.h"

#include <stdexcept>

namespace halvane {
namespace {

// For one name, "Index", a getter must take 1 parameter and the setter 2, the last being the new
// value.
void CheckParameterNames(const Member& member) {
    const std::size_t named = member.parameterNames.size();
    if ((member.read && member.read.parameters.size() != named) ||
        (member.write && member.write.parameters.size() != named + 1)) {
        throw std::logic_error(std::string(member.name) + " has parameters and names that differ in number");
    }
}

Member DefaultTwin(Member member) {
    member.id = DISPID_VALUE;
    // Clears `defaultName` as well, so the twin has no default of its own. The caller's row is
    // unchanged, as this is a copy.
    member.name = std::exchange(member.defaultName, nullptr);
    return std::move(member).Hidden();
}

}  // namespace

Member Member::Hidden() && {
    visibility = Visibility::Hidden;
    return std::move(*this);
}

Member Member::Undeclared() && {
    visibility = Visibility::Undeclared;
    return std::move(*this);
}

Member Member::Default(const char* hiddenName) && {
    defaultName = hiddenName;
    return std::move(*this);
}

// A faulty table stops the build, because the type library is written from every table.
DispatchTable::DispatchTable(const std::vector<Member>& members) {
    // Both maps record the position that push_back then fills. As emplace doesn't overwrite, a
    // repeated id still finds the first row, so a second name has to come after the member it
    // stands for.
    const auto add = [this](const Member& member) {
        // A second name for a member is an undeclared row with the same id.
        const bool newId = byId_.emplace(member.id, members_.size()).second;
        const bool newName = byName_.emplace(ToUpper(member.name), members_.size()).second;
        if (!newName || (!newId && member.visibility != Member::Visibility::Undeclared)) {
            throw std::logic_error(std::string(member.name) + " repeats the name or id of another member");
        }
        members_.push_back(member);
    };
    for (const Member& member : members) {
        CheckParameterNames(member);
        add(member);
        if (member.defaultName) {
            add(DefaultTwin(member));
        }
    }
}

DispatchTable DispatchTable::Join(std::initializer_list<std::vector<Member>> groups) {
    std::vector<Member> members;
    for (const std::vector<Member>& group : groups) {
        members.insert(members.end(), group.begin(), group.end());
    }
    return DispatchTable(members);
}

const Member* DispatchTable::Find(DISPID id) const {
    const auto found = byId_.find(id);
    // The maps hold positions rather than pointers, so they stay right when the table is copied.
    // The pointer returned lasts as long as the table.
    return found == byId_.end() ? nullptr : &members_[found->second];
}

const Member* DispatchTable::Find(std::string_view name) const {
    const auto found = byName_.find(ToUpper(name));
    return found == byName_.end() ? nullptr : &members_[found->second];
}

}  // namespace halvane
