#pragma once

#include <vector>

#include "frame/host_value.h"
#include "net/cert_context.h"
#include "platform/critical_section.h"

namespace halvane {

/// Where a peer's certificate is left for the host. The thread that meets the peer leaves its context; a thread that
/// asks gets an object of its own, the same one each time until the certificate changes.
class CertificateHolder {
public:
    CertificateContext Context() const;
    /// Null while there is no certificate. Raises unless a certificate class is installed.
    CInterfacePtr<IDispatch> Object() const;

    void Set(CertificateContext certificate);

private:
    mutable CriticalSection lock_;
    CertificateContext certificate_;
    /// One for each thread that has asked; each goes back to its own thread to be released.
    mutable std::vector<HostObject<IDispatch>> objects_;
};

}  // namespace halvane
