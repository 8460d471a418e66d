#pragma once

#include <vector>

#include "com/member.h"

// The automation members of DicomConnection, by subject. Each list stands beside the code behind it.

namespace halvane {

/// The addresses, the state, the incoming request and the results.
std::vector<Member> ConnectionProperties();
/// What starts, awaits or stops an operation.
std::vector<Member> ConnectionMethods();

}  // namespace halvane
