#include "net/security_context.h"

#include <schannel.h>

#include <algorithm>
#include <array>

#include "codec/bytes.h"
#include "frame/error.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// Schannel reads ISC_REQ_MANUAL_CRED_VALIDATION from the first call: without it there, its own check of the server
/// refuses one that is reached by its address, whatever the module's own check says.
constexpr ULONG ClientRequirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                     ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR | ISC_REQ_STREAM |
                                     ISC_REQ_MANUAL_CRED_VALIDATION;
constexpr ULONG ServerRequirements = ASC_REQ_SEQUENCE_DETECT | ASC_REQ_REPLAY_DETECT | ASC_REQ_CONFIDENTIALITY |
                                     ASC_REQ_ALLOCATE_MEMORY | ASC_REQ_EXTENDED_ERROR | ASC_REQ_STREAM;

SecBuffer Buffer(ULONG type, std::span<std::uint8_t> bytes) {
    return {static_cast<ULONG>(bytes.size()), type, bytes.data()};
}

SecBufferDesc Descriptor(std::span<SecBuffer> buffers) {
    return {SECBUFFER_VERSION, static_cast<ULONG>(buffers.size()), buffers.data()};
}

/// Empty when there is none of the type.
SecBuffer FindBuffer(std::span<const SecBuffer> buffers, ULONG type) {
    const auto found = std::ranges::find(buffers, type, &SecBuffer::BufferType);
    return found != buffers.end() ? *found : SecBuffer{};
}

std::span<const std::uint8_t> BytesOf(const SecBuffer& buffer) {
    return {static_cast<const std::uint8_t*>(buffer.pvBuffer), buffer.pvBuffer ? buffer.cbBuffer : 0};
}

/// The provider tells how many bytes it has left over, but not always where they are.
void KeepExtra(std::span<std::uint8_t>& received, std::span<const SecBuffer> buffers) {
    received = received.last(std::min<std::size_t>(FindBuffer(buffers, SECBUFFER_EXTRA).cbBuffer, received.size()));
}

template <class Call>
SecurityContext::Step WithInput(std::span<std::uint8_t>& received, Call call) {
    std::array<SecBuffer, 2> buffers{Buffer(SECBUFFER_TOKEN, received)};
    SecBufferDesc input = Descriptor(buffers);
    SecurityContext::Step step = call(&input);
    if (step.status == SEC_E_OK || step.status == SEC_I_CONTINUE_NEEDED) {
        KeepExtra(received, buffers);
    }
    return step;
}

}  // namespace

SecurityContext::~SecurityContext() {
    if (handle_) {
        SecurityFunctions().DeleteSecurityContext(&*handle_);
    }
}

/// `call` is given the context or the place for a new one, and the places for the provider's results.
template <class Call>
SecurityContext::Step SecurityContext::RunStep(Call call) {
    SecBuffer token = Buffer(SECBUFFER_TOKEN, {});
    const ScopeExit freeToken([&] {
        if (token.pvBuffer) {
            SecurityFunctions().FreeContextBuffer(token.pvBuffer);
        }
    });
    SecBufferDesc output = Descriptor({&token, 1});
    CtxtHandle created{};
    ULONG attributes = 0;
    TimeStamp expiry{};
    const SECURITY_STATUS status =
        call(handle_ ? &*handle_ : nullptr, handle_ ? nullptr : &created, &output, &attributes, &expiry);
    if (!handle_ && SUCCEEDED(status)) {
        handle_ = created;
    }
    const std::span<const std::uint8_t> bytes = BytesOf(token);
    return {status, {bytes.begin(), bytes.end()}};
}

SecurityContext::Step SecurityContext::Initialise(char* host, SecBufferDesc* input) {
    // A new handshake may come while another thread encrypts.
    const std::scoped_lock lock(lock_);
    return RunStep([&](CtxtHandle* context, auto... results) {
        return SecurityFunctions().InitializeSecurityContextA(credentials_->Handle(), context, host, ClientRequirements,
                                                              0, SECURITY_NATIVE_DREP, input, 0, results...);
    });
}

SecurityContext::Step SecurityContext::BeginAsClient(std::string host) {
    return Initialise(host.data(), nullptr);
}

SecurityContext::Step SecurityContext::ContinueAsClient(std::span<std::uint8_t>& received) {
    return WithInput(received, [this](SecBufferDesc* input) { return Initialise(nullptr, input); });
}

SecurityContext::Step SecurityContext::ContinueAsServer(std::span<std::uint8_t>& received, bool needClientCertificate) {
    const ULONG requirements = ServerRequirements | (needClientCertificate ? ASC_REQ_MUTUAL_AUTH : 0);
    return WithInput(received, [&](SecBufferDesc* input) {
        const std::scoped_lock lock(lock_);
        return RunStep([&](CtxtHandle* context, auto... results) {
            return SecurityFunctions().AcceptSecurityContext(credentials_->Handle(), context, input, requirements,
                                                             SECURITY_NETWORK_DREP, results...);
        });
    });
}

CertificateContext SecurityContext::RemoteCertificate(std::string_view failureFormat) {
    PCCERT_CONTEXT certificate = nullptr;
    const SECURITY_STATUS status =
        SecurityFunctions().QueryContextAttributesA(&handle_.value(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate) {
        ThrowDicomErrorFormat(failureFormat, static_cast<DWORD>(status));
    }
    return CertificateContext(certificate);
}

bool SecurityContext::QueryStreamSizes() {
    const std::scoped_lock lock(lock_);
    SecPkgContext_StreamSizes sizes{};
    if (SecurityFunctions().QueryContextAttributesA(&handle_.value(), SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) {
        sizes_.reset();
        return false;
    }
    sizes_ = sizes;
    return true;
}

bool SecurityContext::HasStreamSizes() {
    const std::scoped_lock lock(lock_);
    return sizes_.has_value();
}

bool SecurityContext::Encrypt(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& records) {
    const std::scoped_lock lock(lock_);
    if (!sizes_) {
        return false;
    }
    const SecPkgContext_StreamSizes& sizes = *sizes_;
    while (!text.empty()) {
        const auto chunk = text.first(std::min<std::size_t>(text.size(), sizes.cbMaximumMessage));
        text = text.subspan(chunk.size());

        const std::size_t start = records.size();
        records.resize(start + sizes.cbHeader + chunk.size() + sizes.cbTrailer);
        const auto record = std::span(records).subspan(start);
        const auto data = record.subspan(sizes.cbHeader, chunk.size());
        CopyBytes(chunk, data);

        std::array<SecBuffer, 4> buffers{Buffer(SECBUFFER_STREAM_HEADER, record.first(sizes.cbHeader)),
                                         Buffer(SECBUFFER_DATA, data),
                                         Buffer(SECBUFFER_STREAM_TRAILER, record.last(sizes.cbTrailer))};
        SecBufferDesc message = Descriptor(buffers);
        const SECURITY_STATUS status = SecurityFunctions().EncryptMessage(&handle_.value(), 0, &message, 0);
        if (FAILED(status)) {
            ThrowDicomErrorFormat("**** Error 0x%x returned by EncryptMessage", static_cast<DWORD>(status));
        }
        // The trailer may have come out shorter than its room.
        records.resize(start + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    }
    return true;
}

SecurityContext::Record SecurityContext::Decrypt(std::span<std::uint8_t>& received) {
    if (received.empty()) {
        return {Record::Incomplete};
    }
    const std::scoped_lock lock(lock_);
    std::array<SecBuffer, 4> buffers{Buffer(SECBUFFER_DATA, received)};
    SecBufferDesc message = Descriptor(buffers);
    switch (const SECURITY_STATUS status = SecurityFunctions().DecryptMessage(&handle_.value(), &message, 0, nullptr)) {
        case SEC_E_OK:
            KeepExtra(received, buffers);
            // The first buffer has become the record's header.
            return {Record::Text, BytesOf(FindBuffer(std::span(buffers).subspan(1), SECBUFFER_DATA))};
        case SEC_E_INCOMPLETE_MESSAGE:
            return {Record::Incomplete};
        case SEC_I_RENEGOTIATE:
            KeepExtra(received, buffers);
            // The new handshake may choose another suite.
            sizes_.reset();
            return {Record::NewHandshake};
        case SEC_I_CONTEXT_EXPIRED:
            ThrowDicomError(Error::System, "Client signalled end of session");
        default:
            ThrowDicomError(Error::DecryptFailed, static_cast<DWORD>(status));
    }
}

bool SecurityContext::CloseNotify(std::vector<std::uint8_t>& alert) {
    const std::scoped_lock lock(lock_);
    if (!sizes_) {
        return false;
    }
    DWORD request = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof request, SECBUFFER_TOKEN, &request};
    SecBufferDesc control = Descriptor({&token, 1});
    alert.clear();
    if (SUCCEEDED(SecurityFunctions().ApplyControlToken(&handle_.value(), &control))) {
        alert = Initialise(nullptr, nullptr).token;
    }
    return true;
}

}  // namespace halvane
