#include "net/secure_socket.h"

#include <algorithm>
#include <utility>

#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/log.h"
#include "net/thread_trace.h"

namespace halvane {
namespace {

/// CertCompareCertificate would compare only the issuer and the serial number, which another certificate may repeat.
bool IsSameCertificate(const CERT_CONTEXT& one, const CERT_CONTEXT& other) {
    return std::ranges::equal(std::span(one.pbCertEncoded, one.cbCertEncoded),
                              std::span(other.pbCertEncoded, other.cbCertEncoded));
}

}  // namespace

CSecureSocket::CSecureSocket(int association, CertificateContext certificate)
    : role_(TlsRole::Client), association_(association), clientCertificate_(std::move(certificate)) {}

CSecureSocket::CSecureSocket(SOCKET handle, SmartPtr<Credentials> credentials, bool needClientCertificate)
    : CSyncSocket(handle),
      role_(TlsRole::Server),
      association_(NoAssociation),
      needClientCertificate_(needClientCertificate),
      context_(std::in_place, std::move(credentials)) {}

CSecureSocket::~CSecureSocket() {
    EndSession();
}

Listener::SocketMaker CSecureSocket::Maker(const CertificateContext& certificate, bool needClientCertificate) {
    return [credentials = Make<Credentials>(TlsRole::Server, certificate), needClientCertificate](SOCKET handle) {
        return std::make_unique<CSecureSocket>(handle, credentials, needClientCertificate);
    };
}

bool CSecureSocket::Connect(const std::string& host, std::uint16_t port) {
    if (!CSyncSocket::Connect(host, port)) {
        return false;
    }
    RequireCertificateClass();
    host_ = host;
    context_.emplace(Make<Credentials>(TlsRole::Client, clientCertificate_));
    if (!HandshakeAsClient() || !context_->QueryStreamSizes()) {
        ThrowDicomError(Error::TlsNegotiationFailed);
    }
    CertificateContext server = TrustedPeer();
    if (!server) {
        ThrowDicomError(Error::TlsNegotiationFailed);
    }
    peerCertificate_ = std::move(server);
    isInSession_ = true;
    return true;
}

void CSecureSocket::Negotiate() {
    constexpr const char* Failed = "Negotiate failed!";
    if (needClientCertificate_) {
        RequireCertificateClass();
    }
    if (!HandshakeAsServer()) {
        ThrowDicomErrorText(Failed);
    }
    if (needClientCertificate_) {
        CertificateContext client = TrustedPeer();
        if (!client) {
            ThrowDicomErrorText(Failed);
        }
        peerCertificate_ = std::move(client);
    }
    if (!context_->QueryStreamSizes()) {
        ThrowDicomErrorText("Couldn't get Sizes\n");
    }
    isInSession_ = true;
}

bool CSecureSocket::HandshakeAsClient() {
    const SecurityContext::Step hello = context_->BeginAsClient(host_);
    if (hello.status != SEC_I_CONTINUE_NEEDED) {
        ThrowDicomError(Error::System,
                        Format("**** Error %d returned by InitializeSecurityContext (1)\n", hello.status));
    }
    RawSend(hello.token);

    const auto status = RunHandshake(NextStep(), hello.status);
    if (!status) {
        ThrowDicomErrorText("**** Server unexpectedly disconnected");
    }
    if (FAILED(*status)) {
        ThrowDicomErrorFormat("**** Error 0x%x returned by InitializeSecurityContext (2)", static_cast<DWORD>(*status));
    }
    return status == SEC_E_OK;
}

bool CSecureSocket::HandshakeAsServer() {
    const auto status = RunHandshake(NextStep(), SEC_I_CONTINUE_NEEDED);
    if (status && FAILED(*status)) {
        ThrowDicomErrorFormat("Accept Security Context Failed with error code %lx\n", static_cast<DWORD>(*status));
    }
    return status == SEC_E_OK;
}

std::function<SecurityContext::Step()> CSecureSocket::NextStep() {
    if (role_ == TlsRole::Client) {
        return [this] { return context_->ContinueAsClient(ciphertext_); };
    }
    return [this] { return context_->ContinueAsServer(ciphertext_, needClientCertificate_); };
}

std::optional<SECURITY_STATUS> CSecureSocket::RunHandshake(const std::function<SecurityContext::Step()>& nextStep,
                                                           SECURITY_STATUS status) {
    bool hasAskedAgain = false;
    for (;;) {
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            // The server has asked for a certificate that the credentials lack, or that it would not trust.
            // Microsoft's documentation for InitializeSecurityContext (Schannel): call again, with the same input and
            // the credentials to show, which are the host's certificate or none. Asked again, a server's provider
            // makes do with what it has too.
            if (std::exchange(hasAskedAgain, true)) {
                return status;
            }
        } else if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
            if ((ciphertext_.empty() || status == SEC_E_INCOMPLETE_MESSAGE) && !RawReceive()) {
                return std::nullopt;
            }
        } else {
            return status;
        }
        status = TakeStep(nextStep);
    }
}

SECURITY_STATUS CSecureSocket::TakeStep(const std::function<SecurityContext::Step()>& nextStep) {
    // A step may change the keys with which the peer reads what follows its token.
    const std::scoped_lock lock(sending_);
    const SecurityContext::Step step = nextStep();
    RawSend(step.token);
    return step.status;
}

void CSecureSocket::Renegotiate() {
    TraceThread("The peer asks for a new handshake");
    try {
        CompleteNewHandshake();
    } catch (...) {
        const std::scoped_lock lock(sending_);
        isInSession_ = false;
        sending_.NotifyAll();
        throw;
    }
    const std::scoped_lock lock(sending_);
    sending_.NotifyAll();
}

void CSecureSocket::CompleteNewHandshake() {
    // Microsoft's documentation, "Recognizing a Request to Renegotiate a Connection": the handshake's next step takes
    // what has come after the request, however little, before anything more is read.
    const std::function<SecurityContext::Step()> nextStep = NextStep();
    const auto status = RunHandshake(nextStep, TakeStep(nextStep));
    if (!status) {
        ThrowDicomError(Error::System, "recv failed");
    }
    if (*status != SEC_E_OK) {
        ThrowDicomError(Error::DecryptFailed, static_cast<DWORD>(*status));
    }
    // What the host has been told of the peer must still be true, and as much as in the first handshake.
    if (peerCertificate_) {
        const CertificateContext now = TrustedPeer();
        if (!now || !IsSameCertificate(*now, *peerCertificate_)) {
            ThrowDicomError(Error::TlsNegotiationFailed);
        }
    }
    if (!context_->QueryStreamSizes()) {
        ThrowDicomErrorText("Couldn't get Sizes\n");
    }
}

CertificateContext CSecureSocket::TrustedPeer() {
    if (role_ == TlsRole::Client) {
        CertificateContext server = context_->RemoteCertificate("Error 0x%x querying remote certificate");
        return IsTrustedServer(*server, host_) ? server : nullptr;
    }
    CertificateContext client = context_->RemoteCertificate("Error 0x%lx querying client certificate");
    return IsTrustedClient(*client) ? client : nullptr;
}

void CSecureSocket::RequireSession() const {
    if (!isInSession_) {
        ThrowDicomError(Error::TlsNegotiationFailed);
    }
}

std::size_t CSecureSocket::Receive(std::span<std::uint8_t> buffer) {
    RequireSession();
    if (!surplus_.empty()) {
        TraceThread(Format("receive - using %i old bytes\n", std::min(buffer.size(), surplus_.size())));
    }
    while (surplus_.empty()) {  // a record may be empty
        switch (const SecurityContext::Record record = context_->Decrypt(ciphertext_); record.kind) {
            case SecurityContext::Record::Text:
                surplus_ = record.text;
                break;
            case SecurityContext::Record::Incomplete:
                if (!RawReceive()) {
                    ThrowDicomError(Error::System, "recv failed");
                }
                break;
            case SecurityContext::Record::NewHandshake:
                Renegotiate();
                break;
        }
    }
    const auto taken = surplus_.first(std::min(buffer.size(), surplus_.size()));
    CopyBytes(taken, buffer);
    surplus_ = surplus_.subspan(taken.size());
    return taken.size();
}

void CSecureSocket::Send(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t BatchSize = 1 << 18;
    RequireSession();
    while (!bytes.empty()) {
        const auto batch = bytes.first(std::min(bytes.size(), BatchSize));
        SendRecords([&](std::vector<std::uint8_t>& records) { return context_->Encrypt(batch, records); });
        bytes = bytes.subspan(batch.size());
    }
}

void CSecureSocket::SendRecords(const std::function<bool(std::vector<std::uint8_t>&)>& make) {
    const std::scoped_lock lock(sending_);
    const auto isOver = [this] { return !isInSession_ || context_->HasStreamSizes(); };
    for (;;) {
        RequireSession();
        records_.clear();
        if (make(records_)) {
            break;
        }
        // The receiving thread runs the handshake, and takes this lock only to send what it has to.
        if (const auto limit = SendTimeout()) {
            if (!sending_.WaitFor(*limit, isOver)) {
                ThrowDicomError(Error::SendTimeout);
            }
        } else {
            sending_.Wait(isOver);
        }
    }
    RawSend(records_);
}

bool CSecureSocket::IsReadable() {
    return !surplus_.empty() || !ciphertext_.empty() || CSyncSocket::IsReadable();
}

void CSecureSocket::EndSession() noexcept {
    if (role_ != TlsRole::Client || !isInSession_ || IsClosed()) {
        return;
    }
    try {
        SendRecords([this](std::vector<std::uint8_t>& alert) { return context_->CloseNotify(alert); });
    } catch (...) {
        // The peer may well have closed first.
    }
}

bool CSecureSocket::RawReceive() {
    const std::size_t held = ciphertext_.size();
    if (held == received_.size()) {
        return false;
    }
    if (ciphertext_.data() != received_.data()) {
        CopyBytes(ciphertext_, received_);
        ciphertext_ = std::span(received_).first(held);
    }
    const auto room = std::span(received_).subspan(held);
    const std::size_t count = CSyncSocket::Receive(room);
    LogHexDump(association_, LogLevel::SecureDataIn, "SIN ", room.first(count));
    ciphertext_ = std::span(received_).first(held + count);
    return count != 0;
}

void CSecureSocket::RawSend(std::span<const std::uint8_t> bytes) {
    CSyncSocket::Send(bytes);
    LogHexDump(association_, LogLevel::SecureDataOut, "SOT ", bytes);
}

}  // namespace halvane
