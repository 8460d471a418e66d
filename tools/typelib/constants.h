#pragma once

#include <span>

namespace halvane {

struct StringConstant {
    const char* name;
    const char* value;
};

// The members of the type library's Constants module, in their published order.
std::span<const StringConstant> UidConstants();

}  // namespace halvane
