#include "tls/server_provider.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/critical_section.h"
#include "platform/scope_exit.h"
#include "tls/server_session.h"
#include "tls/tls_record.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

namespace halvane::test {
namespace {

using Bytes = ServerSession::Bytes;
using Outcome = ServerSession::Outcome;

/// The largest MAC and padding.
constexpr ULONG TrailerSize = 64;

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

SecurityFunctionTableA schannel;
Loans<ServerCredentials> credentials;
Loans<ServerSession> sessions;
Loans<Bytes> tokens;

/// In the upper half of a handle, where Wine's own have an address.
constexpr ULONG_PTR ServerMark = 1;

SecHandle NewHandle() {
    static std::atomic<ULONG_PTR> last;
    return {.dwLower = ++last, .dwUpper = ServerMark};
}

bool IsServers(const SecHandle* handle) {
    return handle && handle->dwUpper == ServerMark;
}

std::span<std::uint8_t> BytesOf(const SecBuffer& buffer) {
    return {static_cast<std::uint8_t*>(buffer.pvBuffer), buffer.cbBuffer};
}

SecBuffer BufferOf(ULONG type, std::span<std::uint8_t> bytes) {
    return {static_cast<ULONG>(bytes.size()), type, bytes.data()};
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

std::vector<int> MinorVersionsIn(DWORD protocols) {
    constexpr std::pair<DWORD, int> Known[] = {{SP_PROT_TLS1_0_SERVER, MBEDTLS_SSL_MINOR_VERSION_1},
                                               {SP_PROT_TLS1_1_SERVER, MBEDTLS_SSL_MINOR_VERSION_2},
                                               {SP_PROT_TLS1_2_SERVER, MBEDTLS_SSL_MINOR_VERSION_3}};
    std::vector<int> versions;
    for (const auto& [protocol, version] : Known) {
        if (protocols & protocol) {
            versions.push_back(version);
        }
    }
    return versions;
}

SECURITY_STATUS SEC_ENTRY Acquire(SEC_CHAR* principal, SEC_CHAR* package, ULONG use, void* logon, void* data,
                                  SEC_GET_KEY_FN getKey, void* getKeyArgument, CredHandle* handle, TimeStamp* expiry) {
    if (use != SECPKG_CRED_INBOUND) {
        return schannel.AcquireCredentialsHandleA(principal, package, use, logon, data, getKey, getKeyArgument, handle,
                                                  expiry);
    }
    const auto& wanted = *static_cast<const SCHANNEL_CRED*>(data);
    const std::vector<int> versions = MinorVersionsIn(wanted.grbitEnabledProtocols);
    if (versions.empty()) {
        return SEC_E_ALGORITHM_MISMATCH;
    }
    const Bytes key = wanted.cCreds == 1 ? PrivateKeyOf(*wanted.paCred) : Bytes{};
    if (key.empty()) {
        return SEC_E_NO_CREDENTIALS;
    }
    const CERT_CONTEXT& certificate = **wanted.paCred;
    const Bytes encoded(certificate.pbCertEncoded, certificate.pbCertEncoded + certificate.cbCertEncoded);
    *handle = NewHandle();
    credentials.Lend(handle->dwLower,
                     std::make_shared<ServerCredentials>(encoded, key, versions.front(), versions.back()));
    return SEC_E_OK;
}

void LendToken(Bytes bytes, SecBuffer& buffer) {
    const auto token = std::make_shared<Bytes>(std::move(bytes));
    buffer = BufferOf(SECBUFFER_TOKEN, *token);
    if (!token->empty()) {
        tokens.Lend(reinterpret_cast<ULONG_PTR>(token->data()), token);
    }
}

/// Takes one record a call, so that the caller has to carry over whatever else has arrived.
SECURITY_STATUS SEC_ENTRY Accept(CredHandle* credentialsHandle, CtxtHandle* context, SecBufferDesc* input,
                                 ULONG requirements, ULONG, CtxtHandle* newContext, SecBufferDesc* output,
                                 ULONG* attributes, TimeStamp*) {
    const std::shared_ptr<ServerCredentials> own = credentials.Find(credentialsHandle->dwLower);
    std::shared_ptr<ServerSession> session = context ? sessions.Find(context->dwLower) : nullptr;
    if (!own || (context && !session)) {
        return SEC_E_INVALID_HANDLE;
    }
    const std::span<std::uint8_t> received = BytesOf(input->pBuffers[0]);
    if (!MayStartRecord(received)) {
        return SEC_E_INVALID_TOKEN;
    }
    const std::span<const std::uint8_t> record = FirstRecord(received);
    if (record.empty()) {
        return SEC_E_INCOMPLETE_MESSAGE;
    }
    if (!session) {
        session = std::make_shared<ServerSession>(*own, (requirements & ASC_REQ_MUTUAL_AUTH) != 0);
    }

    Bytes answer;
    const Outcome outcome = session->Handshake(record, answer);
    LendToken(std::move(answer), output->pBuffers[0]);
    *attributes = requirements;
    if (outcome == Outcome::Failed || outcome == Outcome::Closed) {
        return SEC_E_ILLEGAL_MESSAGE;
    }
    if (!context) {
        *newContext = NewHandle();
        sessions.Lend(newContext->dwLower, session);
    }
    if (record.size() < received.size()) {
        // Schannel gives only the count of these bytes, not their address.
        input->pBuffers[1] = {static_cast<ULONG>(received.size() - record.size()), SECBUFFER_EXTRA, nullptr};
    }
    return outcome == Outcome::Done ? SEC_E_OK : SEC_I_CONTINUE_NEEDED;
}

SECURITY_STATUS SEC_ENTRY QueryContext(CtxtHandle* context, ULONG attribute, void* result) {
    if (!IsServers(context)) {
        return schannel.QueryContextAttributesA(context, attribute, result);
    }
    const std::shared_ptr<ServerSession> session = sessions.Find(context->dwLower);
    if (!session) {
        return SEC_E_INVALID_HANDLE;
    }
    if (attribute == SECPKG_ATTR_STREAM_SIZES) {
        *static_cast<SecPkgContext_StreamSizes*>(result) = {.cbHeader = RecordHeaderSize,
                                                            .cbTrailer = TrailerSize,
                                                            .cbMaximumMessage = MBEDTLS_SSL_MAX_CONTENT_LEN,
                                                            .cBuffers = 4,
                                                            .cbBlockSize = 16};
        return SEC_E_OK;
    }
    if (attribute == SECPKG_ATTR_REMOTE_CERT_CONTEXT) {
        PCCERT_CONTEXT& certificate = *static_cast<PCCERT_CONTEXT*>(result);
        certificate = session->ClientCertificate().release();
        return certificate ? SEC_E_OK : SEC_E_NO_CREDENTIALS;
    }
    return SEC_E_UNSUPPORTED_FUNCTION;
}

SECURITY_STATUS SEC_ENTRY Encrypt(CtxtHandle* context, ULONG quality, SecBufferDesc* message, ULONG sequence) {
    if (!IsServers(context)) {
        return schannel.EncryptMessage(context, quality, message, sequence);
    }
    const std::shared_ptr<ServerSession> session = sessions.Find(context->dwLower);
    if (!session) {
        return SEC_E_INVALID_HANDLE;
    }
    const Bytes record = session->Encrypt(BytesOf(message->pBuffers[1]));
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
    if (!IsServers(context)) {
        return schannel.DecryptMessage(context, message, sequence, quality);
    }
    const std::shared_ptr<ServerSession> session = sessions.Find(context->dwLower);
    if (!session) {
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
    const Outcome outcome = session->Decrypt(record, plain);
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
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FreeCredentials(CredHandle* handle) {
    if (!IsServers(handle)) {
        return schannel.FreeCredentialsHandle(handle);
    }
    return credentials.TakeBack(handle->dwLower) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS SEC_ENTRY DeleteContext(CtxtHandle* context) {
    if (!IsServers(context)) {
        return schannel.DeleteSecurityContext(context);
    }
    return sessions.TakeBack(context->dwLower) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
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

ServerProvider::ServerProvider() {
    schannel = *InitSecurityInterfaceA();
    SecurityFunctionTableA functions = schannel;
    functions.AcquireCredentialsHandleA = &Acquire;
    functions.AcceptSecurityContext = &Accept;
    functions.QueryContextAttributesA = &QueryContext;
    functions.EncryptMessage = &Encrypt;
    functions.DecryptMessage = &Decrypt;
    functions.FreeCredentialsHandle = &FreeCredentials;
    functions.DeleteSecurityContext = &DeleteContext;
    functions.FreeContextBuffer = &FreeToken;
    Install(functions);
}

ServerProvider::~ServerProvider() {
    Install(schannel);
}

std::size_t ServerProvider::Outstanding() {
    return credentials.Count() + sessions.Count() + tokens.Count();
}

}  // namespace halvane::test
