#pragma once

#include <string>

#include "data/host_text.h"
#include "net/certificate_holder.h"

// Associations that last for one request, on the caller's thread. DicomDataSet::Send is the other of them.

namespace halvane {

/// The status of the peer's C-ECHO response.
long Echo(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE);

/// Echo over TLS. The certificate may be null.
long EchoSecure(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE,
                IDispatch* certificate);

/// That of the last server to which EchoSecure has connected.
CertificateHolder& LastRemoteCertificate();

}  // namespace halvane
