#pragma once

#include <string>

namespace halvane {

/// A new unique identifier of at most 64 characters, under the root that the setting "UIDRoot" gives or, by default,
/// under our own. Any thread may ask.
std::string NewUID();

}  // namespace halvane
