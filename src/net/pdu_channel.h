#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frame/error.h"
#include "net/pdu.h"
#include "net/socket.h"
#include "platform/critical_section.h"

namespace halvane {

/// An association's socket: PDUs in, through one buffer that grows with what comes, and PDUs out, until it ends by
/// release, abort or failure. One thread drives it; the members under "From any thread" are safe meanwhile.
class PduChannel {
public:
    explicit PduChannel(int association);

    /// Once, before anything is sent or received.
    CSyncSocket& Attach(std::unique_ptr<CSyncSocket> socket);
    CSyncSocket& Socket() { return *socket_; }

    /// Acts on a requested abort, and raises if the association has ended, with the error that ended it.
    void RequireOpen();

    // Receiving

    /// Whether the socket has something to tell: bytes, or that it is closed.
    bool HasInput();
    /// Waits, as long as it takes, until a byte has come.
    void AwaitInput();

    /// Between PDUs: the type of the next, which is left unread and may be any number. Raises Error::AbortReceived.
    PduType PeekType();
    /// Reads a PDU's header, and returns the length of its body.
    std::uint32_t ReadHeader();
    /// Reads a whole PDU other than a P-DATA-TF.
    std::vector<std::uint8_t> ReadBody();
    /// Exactly as many bytes as a header has room for.
    void ReadExactly(std::span<std::uint8_t> header);
    /// At least one byte, in place; valid until the next call that receives.
    std::span<const std::uint8_t> Take(std::size_t most);

    // Sending

    /// One PDU other than a P-DATA-TF.
    void SendPdu(std::span<const std::uint8_t> pdu);
    /// Whole PDUs, which the caller has logged.
    void Send(std::span<const std::uint8_t> pdus);

    // Ending

    /// Closes in good order, after the last PDU. Raises nothing.
    void Finish();
    /// Sends an A-ABORT unless the association has ended, and closes. Raises nothing.
    void Abort();
    /// Inside a `catch`: aborts, and keeps the exception as the reason.
    const DCM_Exception& Fail();

    // From any thread

    void Close();
    /// Closes, for a peer that has run out of time: no A-ABORT goes, and the driving thread fails with
    /// Error::ReceiveTimeout.
    void Expire();
    bool HasEnded() const { return ended_; }
    std::chrono::milliseconds Timeout() const { return timeout_; }
    void RequestAbort(AbortPDU abort);
    bool IsAbortRequested() const { return abortRequested_; }
    std::uint64_t BytesReceived() const { return bytesReceived_; }
    std::uint64_t BytesSent() const { return bytesSent_; }

private:
    void Refill(std::optional<std::chrono::milliseconds> timeout);
    std::span<std::uint8_t> ReceiveRoom();
    void LogOutgoing(std::span<const std::uint8_t> pdu) const;
    void Transmit(std::span<const std::uint8_t> bytes);

    const int association_;
    const std::chrono::milliseconds timeout_;

    /// Guards the setting of `socket_` against Close, and `isAwaitingInput_`.
    CriticalSection lock_;
    /// The driving thread is in a wait that may never end, and sends nothing: RequestAbort sends in its place.
    bool isAwaitingInput_ = false;
    std::unique_ptr<CSyncSocket> socket_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    bool wasBufferFilled_ = false;
    std::span<const std::uint8_t> unread_;
    std::optional<DCM_Exception> failure_;

    std::atomic<bool> ended_ = false;
    std::atomic<bool> hasExpired_ = false;
    std::atomic<bool> abortRequested_ = false;
    std::atomic<AbortPDU> abort_{AbortPDU{}};
    std::atomic<std::uint64_t> bytesReceived_ = 0;
    std::atomic<std::uint64_t> bytesSent_ = 0;
};

}  // namespace halvane
