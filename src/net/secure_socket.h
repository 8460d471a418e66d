#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/security_context.h"
#include "net/socket.h"
#include "platform/monitor.h"

namespace halvane {

/// A socket that speaks TLS 1.0. It sends nothing of its user's before the handshake is over and the peer is trusted.
class CSecureSocket final : public CSyncSocket {
public:
    /// A client, which shows the certificate, if there is one, to a server that asks.
    CSecureSocket(int association, CertificateContext certificate);
    /// A server, which takes over an accepted handle.
    CSecureSocket(SOCKET handle, SmartPtr<Credentials> credentials, bool needClientCertificate);
    ~CSecureSocket() override;

    /// What makes a listener a secure one. Raises unless the certificate can serve.
    static Listener::SocketMaker Maker(const CertificateContext& certificate, bool needClientCertificate);

    /// False only when there is no TCP connection. Raises Error::TlsNegotiationFailed for a server that isn't trusted.
    bool Connect(const std::string& host, std::uint16_t port) override;
    void Negotiate() override;
    CertificateContext PeerCertificate() const override { return peerCertificate_; }

    /// Never 0: a peer that has closed is an error.
    std::size_t Receive(std::span<std::uint8_t> buffer) override;
    void Send(std::span<const std::uint8_t> bytes) override;
    bool IsReadable() override;
    void EndSession() noexcept override;

private:
    static constexpr std::size_t ReceiveBufferSize = 1 << 16;

    bool HandshakeAsClient();
    bool HandshakeAsServer();
    std::function<SecurityContext::Step()> NextStep();
    /// Goes on from a step's status. Returns the status of the last step; none when the peer has closed.
    std::optional<SECURITY_STATUS> RunHandshake(const std::function<SecurityContext::Step()>& nextStep,
                                                SECURITY_STATUS status);
    /// Takes the step and sends its token, which no record of another thread's may come between.
    SECURITY_STATUS TakeStep(const std::function<SecurityContext::Step()>& nextStep);
    /// Once the peer has asked for it in the middle of a session. Raises unless the peer is the same, and then the
    /// session has ended.
    void Renegotiate();
    void CompleteNewHandshake();
    /// Null unless the peer's certificate is valid for its role and chains to a trusted root.
    CertificateContext TrustedPeer();
    void RequireSession() const;

    /// `make` appends the records to its argument, or says false while a new handshake is under way. Raises
    /// Error::SendTimeout when the handshake outlasts the time that a send may take.
    void SendRecords(const std::function<bool(std::vector<std::uint8_t>&)>& make);

    /// Adds to `ciphertext_`. False when the peer has closed, or has filled the buffer without completing a message.
    bool RawReceive();
    void RawSend(std::span<const std::uint8_t> bytes);

    const TlsRole role_;
    const int association_;
    const CertificateContext clientCertificate_;
    const bool needClientCertificate_ = false;

    std::optional<SecurityContext> context_;
    /// A client's: the name that the server's certificate has to show in every handshake.
    std::string host_;
    CertificateContext peerCertificate_;
    std::atomic<bool> isInSession_ = false;

    /// Holds the two spans: what has been decrypted but not handed out, and after it what is still to be decrypted.
    std::vector<std::uint8_t> received_ = std::vector<std::uint8_t>(ReceiveBufferSize);
    std::span<const std::uint8_t> surplus_;
    std::span<std::uint8_t> ciphertext_;

    /// Taken to send records or a handshake's token, so that each goes out whole and in the order of the keys that
    /// made it. A new handshake's end is told through it.
    Monitor sending_;
    std::vector<std::uint8_t> records_;
};

}  // namespace halvane
