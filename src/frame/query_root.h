#pragma once

#include <string>
#include <string_view>

#include "frame/command_field.h"

namespace halvane {

/// The SOP class for a request under a root such as "Study". A root that is a UID stands for itself; any other that
/// does not offer the request raises Error::InvalidQueryRoot.
std::string QueryRootToSOPClass(std::string_view root, CommandField request);

/// Nothing but digits and dots.
bool IsNumericUID(std::string_view text);

/// The General Purpose Worklist classes are negotiated as one; every other class is a family of its own.
std::string SOPClassFamily(std::string_view sopClass);

}  // namespace halvane
