#include "net/certificate.h"

#include "com/registration.h"
#include "frame/error.h"
#include "frame/log.h"
#include "platform/query_interface.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

using Chain = Owner<PCCERT_CHAIN_CONTEXT, &CertFreeCertificateChain>;

/// The certificate's own store holds the intermediate ones that the peer has sent.
Chain BuildChain(const CERT_CONTEXT& certificate, std::string usage) {
    char* usages[] = {usage.data()};
    CERT_CHAIN_PARA wanted{.cbSize = sizeof wanted, .RequestedUsage = {USAGE_MATCH_TYPE_AND, {1, usages}}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, &certificate, nullptr, certificate.hCertStore, &wanted, 0, nullptr, &chain)) {
        ThrowLastError();
    }
    return Chain(chain);
}

bool MeetsSslPolicy(const Chain& chain, DWORD role, wchar_t* serverName) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = role;
    ssl.pwszServerName = serverName;
    CERT_CHAIN_POLICY_PARA policy{.cbSize = sizeof policy, .pvExtraPolicyPara = &ssl};
    CERT_CHAIN_POLICY_STATUS verdict{.cbSize = sizeof verdict};
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict)) {
        ThrowLastError();
    }
    const DWORD faults = chain->TrustStatus.dwErrorStatus;
    if (verdict.dwError == ERROR_SUCCESS && faults == CERT_TRUST_NO_ERROR) {
        return true;
    }
    LogPrintf(NoAssociation, LogLevel::Errors, "The peer's certificate is refused: error 0x%x, chain status 0x%x",
              verdict.dwError, faults);
    return false;
}

[[noreturn]] void ThrowMissingClass() {
    ThrowDicomErrorText("Capicom 2.0 needs to be installed");
}

}  // namespace

CertificateContext GetCertContext(IDispatch& certificate) {
    const auto access = Query<ICertContext>(&certificate, IID_ICertContext);
    if (!access) {
        ThrowDicomError(Error::InvalidObjectType, "Certificate");
    }
    PCCERT_CONTEXT lent = nullptr;
    if (FAILED(access->get_CertContext(&lent)) || !lent) {
        return nullptr;
    }
    CertificateContext context(CertDuplicateCertificateContext(lent));
    access->FreeContext(lent);
    return context;
}

CInterfacePtr<IDispatch> MakeCertificateObject(const CERT_CONTEXT& context) {
    CInterfacePtr<IDispatch> object;
    if (CLSID classId; SUCCEEDED(CLSIDFromProgID(CertificateProgId, &classId))) {
        CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_PPV_ARGS(object.Receive()));
    }
    const auto access = Query<ICertContext>(object.Get(), IID_ICertContext);
    if (!access) {
        ThrowMissingClass();
    }
    Check(access->put_CertContext(&context));
    return object;
}

// The ProgID of a class that is installed for the other word size alone is found by this one too, but a process of this
// word size can make none of its objects.
void RequireCertificateClass() {
    if (CLSID classId; FAILED(CLSIDFromProgID(CertificateProgId, &classId)) || !HasClassKey(classId, WordSize::This)) {
        ThrowMissingClass();
    }
}

bool IsTrustedServer(const CERT_CONTEXT& certificate, const std::string& host) {
    // Without a name the policy would compare none.
    std::wstring name = Widen(host);
    return !name.empty() &&
           MeetsSslPolicy(BuildChain(certificate, szOID_PKIX_KP_SERVER_AUTH), AUTHTYPE_SERVER, name.data());
}

bool IsTrustedClient(const CERT_CONTEXT& certificate) {
    return MeetsSslPolicy(BuildChain(certificate, szOID_PKIX_KP_CLIENT_AUTH), AUTHTYPE_CLIENT, nullptr);
}

}  // namespace halvane
