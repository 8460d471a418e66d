#pragma once

#include <string>
#include <vector>

#include "com/member.h"
#include "data/host_text.h"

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
void SetDestination(DicomConnection& self, const HostName& node, long port, const HostName& callingAE,
                    const HostName& calledAE);
void Close(DicomConnection& self);

}  // namespace halvane
