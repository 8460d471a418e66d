#include "tls/tls_peer.h"

#include <stdexcept>

#include "tls/tls_record.h"

namespace halvane::test {
namespace {

using Outcome = TlsSession::Outcome;

void Require(bool succeeded, const char* what) {
    if (!succeeded) {
        throw std::runtime_error(std::string("the peer failed to ") + what);
    }
}

}  // namespace

TlsPeer::TlsPeer(SOCKET socket, TlsSession::Role role, const SessionCredentials& credentials)
    : socket_(socket), session_(role, credentials) {
    const DWORD limit = 10'000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

TlsPeer::~TlsPeer() {
    closesocket(socket_);
}

void TlsPeer::Handshake() {
    std::vector<std::uint8_t> answer;
    // A client begins without a record; a server with the client's hello.
    const Outcome outcome =
        session_.Handshake(session_.IsClient() ? std::vector<std::uint8_t>() : NextRecord(), answer);
    SendBytes(answer);
    Complete(outcome);
}

void TlsPeer::Complete(Outcome outcome) {
    while (outcome == Outcome::NeedsMore || outcome == Outcome::NeedsCertificate) {
        std::vector<std::uint8_t> answer;
        // A client without a certificate of its own goes on without one.
        const bool needsInput = outcome == Outcome::NeedsMore;
        outcome = session_.Handshake(needsInput ? NextRecord() : std::vector<std::uint8_t>(), answer);
        SendBytes(answer);
    }
    Require(outcome == Outcome::Done, "complete a handshake");
}

void TlsPeer::Send(std::string_view text) {
    const std::vector<std::uint8_t> record = session_.Encrypt(std::vector<std::uint8_t>(text.begin(), text.end()));
    Require(!record.empty(), "encrypt");
    SendBytes(record);
}

std::string TlsPeer::Receive() {
    for (;;) {
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> answer;
        const Outcome outcome = session_.Decrypt(NextRecord(), plain, answer);
        SendBytes(answer);
        if (outcome == Outcome::Renegotiating) {
            Complete(Outcome::NeedsMore);
        } else if (!plain.empty()) {
            return {plain.begin(), plain.end()};
        } else {
            Require(outcome == Outcome::NeedsMore || outcome == Outcome::Done, "decrypt");
        }
    }
}

void TlsPeer::AskForNewHandshake() {
    SendBytes(session_.AskForNewHandshake());
}

void TlsPeer::Renegotiate(const SessionCredentials* certificate, const std::function<void()>& beforeAnswering) {
    AskForNewHandshake();
    if (certificate) {
        session_.UseCertificate(*certificate);
    }
    if (session_.IsClient()) {
        Complete(Outcome::NeedsMore);
        return;
    }
    // A server's request is answered by a client's hello, which begins the handshake as a record of the session.
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> answer;
    const Outcome outcome = session_.Decrypt(NextRecord(), plain, answer);
    Require(outcome == Outcome::Renegotiating && plain.empty(), "begin a new handshake");
    if (beforeAnswering) {
        beforeAnswering();
    }
    SendBytes(answer);
    Complete(Outcome::NeedsMore);
}

std::vector<std::uint8_t> TlsPeer::NextRecord() {
    while (FirstRecord(received_).empty()) {
        Require(MayStartRecord(received_), "find a record");
        std::uint8_t block[1 << 14];
        const int count = recv(socket_, reinterpret_cast<char*>(block), sizeof block, 0);
        Require(count > 0, "receive");
        received_.insert(received_.end(), block, block + count);
    }
    const std::size_t size = FirstRecord(received_).size();
    std::vector<std::uint8_t> record(received_.begin(), received_.begin() + size);
    received_.erase(received_.begin(), received_.begin() + size);
    return record;
}

void TlsPeer::SendBytes(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const int count =
            send(socket_, reinterpret_cast<const char*>(bytes.data() + sent), static_cast<int>(bytes.size() - sent), 0);
        Require(count > 0, "send");
        sent += count;
    }
}

}  // namespace halvane::test
