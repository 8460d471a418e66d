#pragma once

#include "platform/handle.h"
#include "support/host.h"

#include <wincrypt.h>

// A stand-in for CAPICOM's certificate class, which Wine lacks. Its objects hold real certificate contexts.

namespace halvane::test {

using OwnedCertificate = Owner<PCCERT_CONTEXT, &CertFreeCertificateContext>;

/// While it lives, any thread of this program can create a "CAPICOM.Certificate.2".
class CertificateClass {
public:
    CertificateClass();
    ~CertificateClass();
    CertificateClass(const CertificateClass&) = delete;
    CertificateClass& operator=(const CertificateClass&) = delete;
};

/// An object as a host gets it from a certificate store. Its one automation member is `SubjectName`.
Value CertificateObject(PCCERT_CONTEXT certificate);

}  // namespace halvane::test
