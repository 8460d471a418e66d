#pragma once

#include "frame/reference_count.h"
#include "net/cert_context.h"
#include "platform/win32.h"

#define SECURITY_WIN32
#include <sspi.h>

namespace halvane {

/// The system's SSPI functions. Their library is loaded at the first call, and stays.
const SecurityFunctionTableA& SecurityFunctions();

enum class TlsRole { Client, Server };

/// On the thread of the host that gave the object, which no other may call: the certificate that it stands for, or none
/// for a null object. Raises Error::InvalidObjectType for an object that is no certificate, and the error that
/// AcquireCredentialsHandle gives for an empty one.
CertificateContext TakeCertificate(IDispatch* certificate);

/// What one side brings to a TLS 1.0 handshake. A port shares its credentials with the sockets that it has accepted.
class Credentials final : public CReferenceCount {
public:
    /// Only a client may be without a certificate.
    Credentials(TlsRole role, const CertificateContext& certificate);
    ~Credentials() override;

    CredHandle* Handle() { return &handle_; }

private:
    CredHandle handle_{};
};

}  // namespace halvane
