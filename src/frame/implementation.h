#pragma once

#include <string>

// How the module names itself in the files that it writes and to its peers (PS3.7 D.3.3.2).

namespace halvane {

std::string GetImplementationUID();
std::string GetImplementationName();

}  // namespace halvane
