#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/security_context.h"
#include "net/socket.h"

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

    bool HandshakeAsClient(const std::string& host);
    bool HandshakeAsServer();
    std::function<SecurityContext::Step()> NextStep();
    /// Goes on from a step's status. Returns the status of the last step; none when the peer has closed.
    std::optional<SECURITY_STATUS> RunHandshake(const std::function<SecurityContext::Step()>& nextStep,
                                                SECURITY_STATUS status);
    /// Once the peer has asked for it in the middle of a session. Raises unless the peer is the same.
    void Renegotiate();
    void RequireSession() const;

    /// Adds to `ciphertext_`. False when the peer has closed, or has filled the buffer without completing a message.
    bool RawReceive();
    void RawSend(std::span<const std::uint8_t> bytes);

    const TlsRole role_;
    const int association_;
    const CertificateContext clientCertificate_;
    const bool needClientCertificate_ = false;

    std::optional<SecurityContext> context_;
    CertificateContext peerCertificate_;
    bool isInSession_ = false;

    /// Holds the two spans: what has been decrypted but not handed out, and after it what is still to be decrypted.
    std::vector<std::uint8_t> received_ = std::vector<std::uint8_t>(ReceiveBufferSize);
    std::span<const std::uint8_t> surplus_;
    std::span<std::uint8_t> ciphertext_;
    std::vector<std::uint8_t> records_;
};

}  // namespace halvane
