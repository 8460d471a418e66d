#pragma once

#include <string>

#include "net/certificate_holder.h"

// Associations that last for one request, on the caller's thread. DicomDataSet::Send is the other of them.

namespace halvane {

/// The status of the peer's C-ECHO response.
long Echo(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE);

/// Echo over TLS. The certificate may be null.
long EchoSecure(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE,
                IDispatch* certificate);

/// That of the last server to which EchoSecure has connected.
CertificateHolder& LastRemoteCertificate();

}  // namespace halvane
