#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "tls/tls_session.h"

namespace halvane::test {

/// The other end of a connection of the module's, in this program, on a thread of the test's: it does what the test
/// tells it to, when it tells it, which lets it ask for a new handshake at a time that no program could be told. Every
/// failure raises std::runtime_error.
class TlsPeer {
public:
    /// Takes over a connected socket.
    TlsPeer(SOCKET socket, TlsSession::Role role, const SessionCredentials& credentials);
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    void Handshake();
    void Send(std::string_view text);
    /// The text of the next record that has any.
    std::string Receive();
    /// Asks for a new handshake and sees it through; a client shows `certificate` in it, if there is one. A server
    /// calls `beforeAnswering` once the client's hello has come, and answers it when that returns.
    void Renegotiate(const SessionCredentials* certificate = nullptr,
                     const std::function<void()>& beforeAnswering = {});
    /// Asks for a new handshake, which Receive sees through.
    void AskForNewHandshake();
    /// For the new handshakes that follow, as SessionCredentials::suites.
    void OfferSuites(std::vector<int> suites) { session_.OfferSuites(std::move(suites)); }
    std::string Suite() const { return session_.Suite(); }

private:
    /// Reads until a whole record has come.
    std::vector<std::uint8_t> NextRecord();
    void SendBytes(const std::vector<std::uint8_t>& bytes);
    /// Goes on from a step's outcome until the handshake is over.
    void Complete(TlsSession::Outcome outcome);

    const SOCKET socket_;
    TlsSession session_;
    std::vector<std::uint8_t> received_;
};

}  // namespace halvane::test
