#pragma once

#include <string>

#include "net/cert_context.h"
#include "platform/handle.h"
#include "platform/smart_ptr.h"

// Hosts give and take certificates as CAPICOM objects; the system knows them as CryptoAPI contexts.

namespace halvane {

using CertificateContext = Owner<PCCERT_CONTEXT, &CertFreeCertificateContext>;

/// Null when the object is no certificate, or an empty one.
CertificateContext GetCertContext(IDispatch& certificate);

CInterfacePtr<IDispatch> MakeCertificateObject(const CERT_CONTEXT& context);

// Whether a peer's certificate is valid for its role and chains to a trusted root. The log tells why not.
bool IsTrustedServer(const CERT_CONTEXT& certificate, const std::string& host);
bool IsTrustedClient(const CERT_CONTEXT& certificate);

}  // namespace halvane
