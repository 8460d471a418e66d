#pragma once

#include "frame/reference_count.h"
#include "platform/win32.h"

#define SECURITY_WIN32
#include <sspi.h>

namespace halvane {

/// The system's SSPI functions. Their library is loaded at the first call, and stays.
const SecurityFunctionTableA& SecurityFunctions();

enum class TlsRole { Client, Server };

/// What one side brings to a TLS 1.0 handshake. A port shares its credentials with the sockets that it has accepted.
class Credentials final : public CReferenceCount {
public:
    /// Only a client may be without a certificate.
    Credentials(TlsRole role, IDispatch* certificate);
    ~Credentials() override;

    CredHandle* Handle() { return &handle_; }

private:
    CredHandle handle_{};
};

}  // namespace halvane
