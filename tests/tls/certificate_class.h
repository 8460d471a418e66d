#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "support/host.h"

#include <wincrypt.h>

// A stand-in for CAPICOM's certificate class, which Wine lacks. Its objects hold real certificate contexts. Like a
// script's or VB's objects they belong to the thread that made them, and they note every call from any other.

namespace halvane::test {

using OwnedCertificate = Owner<PCCERT_CONTEXT, &CertFreeCertificateContext>;

/// While it lives, any thread of this program can create a "CAPICOM.Certificate.2", or none can when it is installed
/// for the other word size: as on 64-bit Windows, where Microsoft's class is 32-bit only, the ProgID is there for
/// both, and the class's key only in the 32-bit view.
class CertificateClass {
public:
    enum class WordSize { This, Other };

    explicit CertificateClass(WordSize wordSize = WordSize::This);
    ~CertificateClass();
    CertificateClass(const CertificateClass&) = delete;
    CertificateClass& operator=(const CertificateClass&) = delete;

    /// The calls that objects of the class have had from another thread than their own since the last time, whether or
    /// not the class was installed.
    static std::vector<std::string> TakeStrayCalls();
    /// The objects that have yet to be released for the last time.
    static long LiveObjects();

private:
    const REGSAM view_;
};

/// An object as a host gets it from a certificate store. Its one automation member is `SubjectName`.
Value CertificateObject(PCCERT_CONTEXT certificate);

}  // namespace halvane::test
