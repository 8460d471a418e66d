#pragma once

#include <span>
#include <string_view>

namespace halvane {

/// What a member's one line of help cannot tell, printed below its class's tables.
struct ReferenceNote {
    std::string_view type;
    std::string_view member;
    std::string_view text;
};

std::span<const ReferenceNote> ReferenceNotes();

}  // namespace halvane
