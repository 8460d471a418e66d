#include "tls/stand_in_provider.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/critical_section.h"
#include "platform/scope_exit.h"
#include "tls/tls_record.h"
#include "tls/tls_session.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <ws2tcpip.h>

namespace halvane::test {
namespace {

using Bytes = TlsSession::Bytes;
using Outcome = TlsSession::Outcome;
using Role = TlsSession::Role;

/// What a caller holds, by the number that it knows it by. A number that was given back finds nothing.
template <class T>
class Loans {
public:
    void Lend(ULONG_PTR number, std::shared_ptr<T> object) {
        const std::scoped_lock lock(lock_);
        objects_[number] = std::move(object);
    }

    std::shared_ptr<T> Find(ULONG_PTR number) {
        const std::scoped_lock lock(lock_);
        const auto found = objects_.find(number);
        return found == objects_.end() ? nullptr : found->second;
    }

    bool TakeBack(ULONG_PTR number) {
        const std::scoped_lock lock(lock_);
        return objects_.erase(number) != 0;
    }

    std::size_t Count() {
        const std::scoped_lock lock(lock_);
        return objects_.size();
    }

private:
    CriticalSection lock_;
    std::map<ULONG_PTR, std::shared_ptr<T>> objects_;
};

struct Credentials {
    Role role;
    SessionCredentials own;
    DWORD flags;
};

/// A security context: a session, and what the calls around it have to remember.
struct Context {
    Context(Role role, const Credentials& credentials, bool askForCertificate)
        : session(role, credentials.own, askForCertificate) {}

    TlsSession session;
    /// For the caller's next call: the first steps of a new handshake that the peer has asked for.
    Bytes pending;
    /// A client's: what its caller has to give again after SEC_I_INCOMPLETE_CREDENTIALS.
    Bytes resubmission;
    std::string target;
    bool checksServer = false;
    bool isClosing = false;
};

SecurityFunctionTableA schannel;
std::atomic<int> standInClients;
Loans<Credentials> credentials;
Loans<Context> contexts;
Loans<Bytes> tokens;

/// In the upper half of a handle, where Wine's own have an address.
constexpr ULONG_PTR StandInMark = 1;

SecHandle NewHandle() {
    static std::atomic<ULONG_PTR> last;
    return {.dwLower = ++last, .dwUpper = StandInMark};
}

bool IsStandIns(const SecHandle* handle) {
    return handle && handle->dwUpper == StandInMark;
}

std::span<std::uint8_t> BytesOf(const SecBuffer& buffer) {
    return {static_cast<std::uint8_t*>(buffer.pvBuffer), buffer.cbBuffer};
}

SecBuffer BufferOf(ULONG type, std::span<std::uint8_t> bytes) {
    return {static_cast<ULONG>(bytes.size()), type, bytes.data()};
}

/// Schannel gives only the count of these bytes, not their address.
void ReportExtra(SecBufferDesc& input, std::size_t count) {
    if (count != 0) {
        input.pBuffers[1] = {static_cast<ULONG>(count), SECBUFFER_EXTRA, nullptr};
    }
}

void LendToken(Bytes bytes, SecBuffer& buffer) {
    const auto token = std::make_shared<Bytes>(std::move(bytes));
    buffer = BufferOf(SECBUFFER_TOKEN, *token);
    if (!token->empty()) {
        tokens.Lend(reinterpret_cast<ULONG_PTR>(token->data()), token);
    }
}

/// Empty if the certificate leads to no key.
Bytes PrivateKeyOf(PCCERT_CONTEXT certificate) {
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE provider = 0;
    DWORD use = 0;
    if (!CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &provider, &use, nullptr)) {
        return {};
    }
    const ScopeExit release([&] { CryptReleaseContext(provider, 0); });
    HCRYPTKEY key = 0;
    CryptGetUserKey(provider, use, &key);
    const ScopeExit destroy([&] { CryptDestroyKey(key); });
    DWORD size = 0;
    CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size);
    Bytes blob(size);
    return CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size) ? blob : Bytes{};
}

/// The certificate stays empty without a key.
SessionCredentials Own(PCCERT_CONTEXT certificate, const SessionCredentials& versions) {
    SessionCredentials own = versions;
    own.key = PrivateKeyOf(certificate);
    if (!own.key.empty()) {
        own.certificate.assign(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded);
    }
    return own;
}

bool MayServeClient(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) {
        return false;
    }
    std::vector<std::uint8_t> buffer(size);
    auto& usage = *reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    CertGetEnhancedKeyUsage(certificate, 0, &usage, &size);
    // None named is any.
    return usage.cUsageIdentifier == 0 ||
           std::ranges::any_of(std::span(usage.rgpszUsageIdentifier, usage.cUsageIdentifier),
                               [](const char* use) { return std::string_view(use) == szOID_PKIX_KP_CLIENT_AUTH; });
}

/// As Schannel chooses for a client without a certificate of its own: the first one of the user's that has a key and
/// may serve a client. None when there is none.
SessionCredentials FromUsersStore(const SessionCredentials& versions) {
    const HCERTSTORE store = CertOpenSystemStoreW(0, L"MY");
    if (!store) {
        return versions;
    }
    const ScopeExit close([&] { CertCloseStore(store, 0); });
    for (PCCERT_CONTEXT found = nullptr; (found = CertEnumCertificatesInStore(store, found));) {
        if (SessionCredentials own = Own(found, versions); MayServeClient(found) && !own.certificate.empty()) {
            CertFreeCertificateContext(found);
            return own;
        }
    }
    return versions;
}

bool IsAddress(const std::string& name) {
    in_addr address{};
    return InetPtonA(AF_INET, name.c_str(), &address) == 1;
}

/// Schannel's own check of the server that a client has reached.
SECURITY_STATUS CheckServer(const CERT_CONTEXT& certificate, const std::string& target) {
    if (target.empty() || IsAddress(target)) {
        return SEC_E_WRONG_PRINCIPAL;
    }
    char serverUse[] = szOID_PKIX_KP_SERVER_AUTH;
    char* uses[] = {serverUse};
    CERT_CHAIN_PARA wanted{.cbSize = sizeof wanted, .RequestedUsage = {USAGE_MATCH_TYPE_AND, {1, uses}}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, &certificate, nullptr, certificate.hCertStore, &wanted, 0, nullptr, &chain)) {
        return SEC_E_CERT_UNKNOWN;
    }
    const ScopeExit free([&] { CertFreeCertificateChain(chain); });
    std::wstring name(target.begin(), target.end());
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{.cbSize = sizeof policy, .pvExtraPolicyPara = &ssl};
    CERT_CHAIN_POLICY_STATUS verdict{.cbSize = sizeof verdict};
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict) ||
        verdict.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
        return SEC_E_WRONG_PRINCIPAL;
    }
    return verdict.dwError == ERROR_SUCCESS && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR
               ? SEC_E_OK
               : SEC_E_UNTRUSTED_ROOT;
}

/// Schannel's suites for TLS 1.0: Mbed TLS's own, and after them one of RC4, which Windows offered as long as it
/// spoke TLS 1.0.
std::vector<int> SchannelSuites() {
    std::vector<int> suites;
    for (const int* suite = mbedtls_ssl_list_ciphersuites(); *suite != 0; ++suite) {
        suites.push_back(*suite);
    }
    suites.push_back(MBEDTLS_TLS_RSA_WITH_RC4_128_SHA);
    return suites;
}

std::vector<int> MinorVersionsIn(DWORD protocols, Role role) {
    const bool isServer = role == Role::Server;
    const std::pair<DWORD, int> known[] = {
        {isServer ? SP_PROT_TLS1_0_SERVER : SP_PROT_TLS1_0_CLIENT, MBEDTLS_SSL_MINOR_VERSION_1},
        {isServer ? SP_PROT_TLS1_1_SERVER : SP_PROT_TLS1_1_CLIENT, MBEDTLS_SSL_MINOR_VERSION_2},
        {isServer ? SP_PROT_TLS1_2_SERVER : SP_PROT_TLS1_2_CLIENT, MBEDTLS_SSL_MINOR_VERSION_3}};
    std::vector<int> versions;
    for (const auto& [protocol, version] : known) {
        if (protocols & protocol) {
            versions.push_back(version);
        }
    }
    return versions;
}

SECURITY_STATUS SEC_ENTRY Acquire(SEC_CHAR* principal, SEC_CHAR* package, ULONG use, void* logon, void* data,
                                  SEC_GET_KEY_FN getKey, void* getKeyArgument, CredHandle* handle, TimeStamp* expiry) {
    const Role role = use == SECPKG_CRED_INBOUND ? Role::Server : Role::Client;
    if (role == Role::Client && standInClients == 0) {
        return schannel.AcquireCredentialsHandleA(principal, package, use, logon, data, getKey, getKeyArgument, handle,
                                                  expiry);
    }
    const auto& wanted = *static_cast<const SCHANNEL_CRED*>(data);
    const std::vector<int> versions = MinorVersionsIn(wanted.grbitEnabledProtocols, role);
    if (versions.empty()) {
        return SEC_E_ALGORITHM_MISMATCH;
    }
    SessionCredentials own{
        .lowestMinorVersion = versions.front(), .highestMinorVersion = versions.back(), .suites = SchannelSuites()};
    if (wanted.cCreds == 1) {
        own = Own(*wanted.paCred, own);
    }
    if (own.certificate.empty() && (wanted.cCreds != 0 || role == Role::Server)) {
        return SEC_E_NO_CREDENTIALS;
    }
    *handle = NewHandle();
    credentials.Lend(handle->dwLower, std::make_shared<Credentials>(role, own, wanted.dwFlags));
    return SEC_E_OK;
}

SECURITY_STATUS StatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::NeedsMore:
            return SEC_I_CONTINUE_NEEDED;
        case Outcome::Done:
            return SEC_E_OK;
        default:
            return SEC_E_ILLEGAL_MESSAGE;
    }
}

/// The first call after DecryptMessage has returned SEC_I_RENEGOTIATE gives what the session has already said, and
/// leaves the input for the next.
std::optional<SECURITY_STATUS> TakePending(Context& context, SecBufferDesc* input, SecBufferDesc* output) {
    if (context.pending.empty()) {
        return std::nullopt;
    }
    LendToken(std::exchange(context.pending, {}), output->pBuffers[0]);
    if (input) {
        ReportExtra(*input, input->pBuffers[0].cbBuffer);
    }
    return SEC_I_CONTINUE_NEEDED;
}

/// A client's step, after the first.
SECURITY_STATUS ContinueAsClient(Context& context, const Credentials* given, SecBufferDesc& input,
                                 SecBufferDesc& output) {
    std::span<const std::uint8_t> received = BytesOf(input.pBuffers[0]);
    std::span<const std::uint8_t> record;
    if (!context.resubmission.empty()) {
        // Schannel has kept what it had read before it asked for credentials, and goes on from there.
        if (!std::ranges::equal(received.first(std::min(received.size(), context.resubmission.size())),
                                context.resubmission)) {
            return SEC_E_INVALID_TOKEN;
        }
        received = received.subspan(std::exchange(context.resubmission, {}).size());
        if (given && !given->own.certificate.empty()) {
            context.session.UseCertificate(given->own);
        }
    } else {
        if (!MayStartRecord(received)) {
            return SEC_E_INVALID_TOKEN;
        }
        record = FirstRecord(received);
        if (record.empty()) {
            return SEC_E_INCOMPLETE_MESSAGE;
        }
        received = received.subspan(record.size());
    }

    Bytes answer;
    Outcome outcome = context.session.Handshake(record, answer);
    if (outcome == Outcome::NeedsCertificate && given && !(given->flags & SCH_CRED_NO_DEFAULT_CREDS)) {
        if (const SessionCredentials chosen = FromUsersStore(given->own); !chosen.certificate.empty()) {
            context.session.UseCertificate(chosen);
            Bytes more;
            outcome = context.session.Handshake({}, more);
            answer.insert(answer.end(), more.begin(), more.end());
        }
    }
    if (outcome == Outcome::NeedsCertificate) {
        const std::span<const std::uint8_t> whole = BytesOf(input.pBuffers[0]);
        context.resubmission.assign(whole.begin(), whole.end() - received.size());
        LendToken(std::move(answer), output.pBuffers[0]);
        return SEC_I_INCOMPLETE_CREDENTIALS;
    }
    LendToken(std::move(answer), output.pBuffers[0]);
    ReportExtra(input, received.size());
    if (outcome != Outcome::Done || !context.checksServer) {
        return StatusOf(outcome);
    }
    const OwnedCertificate server = context.session.PeerCertificate();
    return server ? CheckServer(*server, context.target) : SEC_E_CERT_UNKNOWN;
}

SECURITY_STATUS SEC_ENTRY Initialize(CredHandle* credentialsHandle, CtxtHandle* context, SEC_CHAR* target,
                                     ULONG requirements, ULONG reserved, ULONG representation, SecBufferDesc* input,
                                     ULONG reservedToo, CtxtHandle* newContext, SecBufferDesc* output,
                                     ULONG* attributes, TimeStamp* expiry) {
    if (context ? !IsStandIns(context) : !IsStandIns(credentialsHandle)) {
        return schannel.InitializeSecurityContextA(credentialsHandle, context, target, requirements, reserved,
                                                   representation, input, reservedToo, newContext, output, attributes,
                                                   expiry);
    }
    const std::shared_ptr<Credentials> given =
        IsStandIns(credentialsHandle) ? credentials.Find(credentialsHandle->dwLower) : nullptr;
    *attributes = requirements;
    if (!context) {
        if (!given || given->role != Role::Client) {
            return SEC_E_INVALID_HANDLE;
        }
        const auto created = std::make_shared<Context>(Role::Client, *given, false);
        created->target = target ? target : "";
        // Schannel reads the requirement from the first call alone.
        created->checksServer =
            !(given->flags & SCH_CRED_MANUAL_CRED_VALIDATION) && !(requirements & ISC_REQ_MANUAL_CRED_VALIDATION);
        Bytes hello;
        const Outcome outcome = created->session.Handshake({}, hello);
        LendToken(std::move(hello), output->pBuffers[0]);
        *newContext = NewHandle();
        contexts.Lend(newContext->dwLower, created);
        return StatusOf(outcome);
    }
    const std::shared_ptr<Context> found = contexts.Find(context->dwLower);
    if (!found) {
        return SEC_E_INVALID_HANDLE;
    }
    if (found->isClosing) {
        LendToken(found->session.CloseNotify(), output->pBuffers[0]);
        return SEC_E_OK;
    }
    if (const auto status = TakePending(*found, input, output)) {
        return *status;
    }
    return ContinueAsClient(*found, given.get(), *input, *output);
}

/// Takes one record a call, so that the caller has to carry over whatever else has arrived.
SECURITY_STATUS SEC_ENTRY Accept(CredHandle* credentialsHandle, CtxtHandle* context, SecBufferDesc* input,
                                 ULONG requirements, ULONG, CtxtHandle* newContext, SecBufferDesc* output,
                                 ULONG* attributes, TimeStamp*) {
    const std::shared_ptr<Credentials> own = credentials.Find(credentialsHandle->dwLower);
    std::shared_ptr<Context> found = context ? contexts.Find(context->dwLower) : nullptr;
    if (!own || own->role != Role::Server || (context && !found)) {
        return SEC_E_INVALID_HANDLE;
    }
    *attributes = requirements;
    if (found) {
        if (const auto status = TakePending(*found, input, output)) {
            return *status;
        }
    }
    const std::span<std::uint8_t> received = BytesOf(input->pBuffers[0]);
    if (!MayStartRecord(received)) {
        return SEC_E_INVALID_TOKEN;
    }
    const std::span<const std::uint8_t> record = FirstRecord(received);
    if (record.empty()) {
        return SEC_E_INCOMPLETE_MESSAGE;
    }
    if (!found) {
        found = std::make_shared<Context>(Role::Server, *own, (requirements & ASC_REQ_MUTUAL_AUTH) != 0);
    }

    Bytes answer;
    const Outcome outcome = found->session.Handshake(record, answer);
    LendToken(std::move(answer), output->pBuffers[0]);
    if (outcome == Outcome::Failed || outcome == Outcome::Closed) {
        return SEC_E_ILLEGAL_MESSAGE;
    }
    if (!context) {
        *newContext = NewHandle();
        contexts.Lend(newContext->dwLower, found);
    }
    ReportExtra(*input, received.size() - record.size());
    return StatusOf(outcome);
}

SECURITY_STATUS SEC_ENTRY QueryContext(CtxtHandle* context, ULONG attribute, void* result) {
    if (!IsStandIns(context)) {
        return schannel.QueryContextAttributesA(context, attribute, result);
    }
    const std::shared_ptr<Context> found = contexts.Find(context->dwLower);
    if (!found) {
        return SEC_E_INVALID_HANDLE;
    }
    if (attribute == SECPKG_ATTR_STREAM_SIZES) {
        // Those of the suite that the last handshake chose: its MAC, and for a block cipher the padding.
        const auto trailer = static_cast<ULONG>(found->session.RecordExpansion() - RecordHeaderSize);
        *static_cast<SecPkgContext_StreamSizes*>(result) = {.cbHeader = RecordHeaderSize,
                                                            .cbTrailer = trailer,
                                                            .cbMaximumMessage = MBEDTLS_SSL_MAX_CONTENT_LEN,
                                                            .cBuffers = 4,
                                                            .cbBlockSize = 16};
        return SEC_E_OK;
    }
    if (attribute == SECPKG_ATTR_REMOTE_CERT_CONTEXT) {
        PCCERT_CONTEXT& certificate = *static_cast<PCCERT_CONTEXT*>(result);
        certificate = found->session.PeerCertificate().release();
        return certificate ? SEC_E_OK : SEC_E_NO_CREDENTIALS;
    }
    return SEC_E_UNSUPPORTED_FUNCTION;
}

SECURITY_STATUS SEC_ENTRY Encrypt(CtxtHandle* context, ULONG quality, SecBufferDesc* message, ULONG sequence) {
    if (!IsStandIns(context)) {
        return schannel.EncryptMessage(context, quality, message, sequence);
    }
    const std::shared_ptr<Context> found = contexts.Find(context->dwLower);
    if (!found) {
        return SEC_E_INVALID_HANDLE;
    }
    // Microsoft's documentation of renegotiation has the application go on "as though creating a new connection",
    // which encrypts nothing before its handshake is over.
    if (!found->session.IsHandshakeOver()) {
        return SEC_E_CONTEXT_EXPIRED;
    }
    const Bytes record = found->session.Encrypt(BytesOf(message->pBuffers[1]));
    // It is spread over the header, the data and as much of the trailer as it needs.
    std::span<const std::uint8_t> rest = record;
    for (SecBuffer& part : std::span(message->pBuffers, 3)) {
        part.cbBuffer = std::min<ULONG>(part.cbBuffer, rest.size());
        std::ranges::copy(rest.first(part.cbBuffer), BytesOf(part).begin());
        rest = rest.subspan(part.cbBuffer);
    }
    return !record.empty() && rest.empty() ? SEC_E_OK : SEC_E_ENCRYPT_FAILURE;
}

SECURITY_STATUS SEC_ENTRY Decrypt(CtxtHandle* context, SecBufferDesc* message, ULONG sequence, ULONG* quality) {
    if (!IsStandIns(context)) {
        return schannel.DecryptMessage(context, message, sequence, quality);
    }
    const std::shared_ptr<Context> found = contexts.Find(context->dwLower);
    if (!found) {
        return SEC_E_INVALID_HANDLE;
    }
    const std::span<std::uint8_t> received = BytesOf(message->pBuffers[0]);
    if (!MayStartRecord(received)) {
        return SEC_E_INVALID_TOKEN;
    }
    const std::span<std::uint8_t> record = received.first(FirstRecord(received).size());
    if (record.empty()) {
        return SEC_E_INCOMPLETE_MESSAGE;
    }

    Bytes plain;
    Bytes answer;
    const Outcome outcome = found->session.Decrypt(record, plain, answer);
    if (outcome == Outcome::Failed || outcome == Outcome::Closed) {
        return outcome == Outcome::Closed ? SEC_I_CONTEXT_EXPIRED : SEC_E_MESSAGE_ALTERED;
    }
    const std::span<std::uint8_t> data = record.subspan(RecordHeaderSize, plain.size());
    std::ranges::copy(plain, data.begin());
    message->pBuffers[0] = BufferOf(SECBUFFER_STREAM_HEADER, record.first(RecordHeaderSize));
    message->pBuffers[1] = BufferOf(SECBUFFER_DATA, data);
    message->pBuffers[2] = BufferOf(SECBUFFER_STREAM_TRAILER, record.subspan(RecordHeaderSize + data.size()));
    if (record.size() < received.size()) {
        message->pBuffers[3] = BufferOf(SECBUFFER_EXTRA, received.subspan(record.size()));
    }
    if (outcome == Outcome::Renegotiating) {
        found->pending = std::move(answer);
        return SEC_I_RENEGOTIATE;
    }
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY ApplyControl(CtxtHandle* context, SecBufferDesc* input) {
    if (!IsStandIns(context)) {
        return schannel.ApplyControlToken(context, input);
    }
    const std::shared_ptr<Context> found = contexts.Find(context->dwLower);
    const SecBuffer& token = input->pBuffers[0];
    if (!found || token.cbBuffer != sizeof(DWORD) || *static_cast<const DWORD*>(token.pvBuffer) != SCHANNEL_SHUTDOWN) {
        return SEC_E_UNSUPPORTED_FUNCTION;
    }
    found->isClosing = true;
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FreeCredentials(CredHandle* handle) {
    if (!IsStandIns(handle)) {
        return schannel.FreeCredentialsHandle(handle);
    }
    return credentials.TakeBack(handle->dwLower) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS SEC_ENTRY DeleteContext(CtxtHandle* context) {
    if (!IsStandIns(context)) {
        return schannel.DeleteSecurityContext(context);
    }
    return contexts.TakeBack(context->dwLower) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS SEC_ENTRY FreeToken(void* token) {
    return tokens.TakeBack(reinterpret_cast<ULONG_PTR>(token)) ? SEC_E_OK : schannel.FreeContextBuffer(token);
}

void Install(const SecurityFunctionTableA& functions) {
    SecurityFunctionTableA* table = InitSecurityInterfaceA();
    DWORD protection = 0;
    VirtualProtect(table, sizeof *table, PAGE_READWRITE, &protection);
    *table = functions;
    VirtualProtect(table, sizeof *table, protection, &protection);
}

}  // namespace

StandInProvider::StandInProvider() {
    schannel = *InitSecurityInterfaceA();
    SecurityFunctionTableA functions = schannel;
    functions.AcquireCredentialsHandleA = &Acquire;
    functions.InitializeSecurityContextA = &Initialize;
    functions.AcceptSecurityContext = &Accept;
    functions.QueryContextAttributesA = &QueryContext;
    functions.EncryptMessage = &Encrypt;
    functions.DecryptMessage = &Decrypt;
    functions.ApplyControlToken = &ApplyControl;
    functions.FreeCredentialsHandle = &FreeCredentials;
    functions.DeleteSecurityContext = &DeleteContext;
    functions.FreeContextBuffer = &FreeToken;
    Install(functions);
}

StandInProvider::~StandInProvider() {
    Install(schannel);
}

std::size_t StandInProvider::Outstanding() {
    return credentials.Count() + contexts.Count() + tokens.Count();
}

StandInClients::StandInClients() {
    ++standInClients;
}

StandInClients::~StandInClients() {
    --standInClients;
}

}  // namespace halvane::test
