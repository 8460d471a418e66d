#pragma once

#include <string>

// Associations that last for one request, on the caller's thread. DicomDataSet::Send is the other of them.

namespace halvane {

/// The status of the peer's C-ECHO response.
long Echo(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE);

}  // namespace halvane
