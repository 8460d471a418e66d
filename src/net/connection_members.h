#pragma once

#include <string>
#include <vector>

#include "com/member.h"

// The automation members of DicomConnection, by subject. Each list stands beside the code behind it.

namespace halvane {

class DicomConnection;

/// The addresses, the state, the incoming request and the results.
std::vector<Member> ConnectionProperties();
/// What starts, awaits or stops an operation.
std::vector<Member> ConnectionMethods();
/// NGet and the other DIMSE-N requests.
std::vector<Member> NormalisedMethods();

// The methods that the module calls on a connection of its own.
void SetDestination(DicomConnection& self, const std::string& node, long port, const std::string& callingAE,
                    const std::string& calledAE);
void Close(DicomConnection& self);

}  // namespace halvane
