#pragma once

#include <string>

#include "net/cert_context.h"
#include "platform/smart_ptr.h"

// Hosts give and take certificates as CAPICOM objects; the system knows them as CryptoAPI contexts. An object belongs
// to the thread that made it, so only that thread calls it: the module keeps contexts, and makes an object for the host
// on the thread that asks for one.

namespace halvane {

/// On the object's own thread. Null for an empty certificate; an object that is none raises Error::InvalidObjectType.
CertificateContext GetCertContext(IDispatch& certificate);

/// An object for the calling thread. Raises unless a certificate class is installed.
CInterfacePtr<IDispatch> MakeCertificateObject(const CERT_CONTEXT& context);

/// Raises as MakeCertificateObject does when no certificate class is installed for this module's word size, but makes
/// nothing: for a thread that is to take a peer's certificate, which the host will want as an object, before it shakes
/// hands with the peer.
void RequireCertificateClass();

// Whether a peer's certificate is valid for its role and chains to a trusted root. The log tells why not.
bool IsTrustedServer(const CERT_CONTEXT& certificate, const std::string& host);
bool IsTrustedClient(const CERT_CONTEXT& certificate);

}  // namespace halvane
