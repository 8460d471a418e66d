#include "net/security_provider.h"

#include <schannel.h>

#include <string>

#include "frame/error.h"
#include "net/certificate.h"
#include "platform/system_library.h"

namespace halvane {
namespace {

const SecurityFunctionTableA& LoadSecurityInterface() {
    constexpr std::wstring_view LibraryName = L"Secur32.dll";
    const HMODULE library = LoadSystemLibrary(LibraryName.data());
    if (!library) {
        ThrowDicomErrorFormat("Error 0x%x loading %s.\n", GetLastError(), LibraryName);
    }
    auto* entry = reinterpret_cast<void*>(GetProcAddress(library, "InitSecurityInterfaceA"));
    if (!entry) {
        ThrowDicomErrorFormat("Error 0x%x reading InitSecurityInterface entry point.", GetLastError());
    }
    const SecurityFunctionTableA* functions = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(entry)();
    if (!functions) {
        ThrowDicomErrorFormat("Error 0x%x reading security interface.\n", GetLastError());
    }
    return *functions;
}

[[noreturn]] void ThrowCredentialsError(SECURITY_STATUS status) {
    ThrowDicomErrorFormat("**** Error 0x%x returned by AcquireCredentialsHandle", static_cast<DWORD>(status));
}

}  // namespace

const SecurityFunctionTableA& SecurityFunctions() {
    static const SecurityFunctionTableA& functions = LoadSecurityInterface();
    return functions;
}

CertificateContext TakeCertificate(IDispatch* certificate) {
    if (!certificate) {
        return nullptr;
    }
    CertificateContext context = GetCertContext(*certificate);
    if (!context) {
        ThrowCredentialsError(SEC_E_UNKNOWN_CREDENTIALS);
    }
    return context;
}

Credentials::Credentials(TlsRole role, const CertificateContext& certificate) {
    if (!certificate && role == TlsRole::Server) {
        ThrowCredentialsError(SEC_E_NO_CREDENTIALS);
    }
    PCCERT_CONTEXT contexts[] = {certificate.get()};
    // A client shows the host's certificate or none: left to choose, Schannel would take one from the user's store,
    // which may be a smart card that asks for its PIN. It checks the server itself, in IsTrustedServer.
    const DWORD clientFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    SCHANNEL_CRED wanted{.dwVersion = SCH_CRED_V3,
                         .cCreds = certificate ? 1U : 0U,
                         .paCred = certificate ? contexts : nullptr,
                         .grbitEnabledProtocols = SP_PROT_TLS1,
                         .dwFlags = role == TlsRole::Client ? clientFlags : 0};
    std::string package = UNISP_NAME_A;
    TimeStamp expiry{};
    const SECURITY_STATUS status = SecurityFunctions().AcquireCredentialsHandleA(
        nullptr, package.data(), role == TlsRole::Server ? SECPKG_CRED_INBOUND : SECPKG_CRED_OUTBOUND, nullptr, &wanted,
        nullptr, nullptr, &handle_, &expiry);
    if (status != SEC_E_OK) {
        ThrowCredentialsError(status);
    }
}

Credentials::~Credentials() {
    SecurityFunctions().FreeCredentialsHandle(&handle_);
}

}  // namespace halvane
