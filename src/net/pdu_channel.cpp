#include "net/pdu_channel.h"

#include <algorithm>
#include <array>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "data/stream.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// The receive buffer starts small and doubles while receives fill it, so that a connection holds little until much
/// comes, and then takes it in few calls.
constexpr std::size_t SmallestReceiveBuffer = 4096;
constexpr std::size_t LargestReceiveBuffer = 1 << 20;
/// More than an A-ASSOCIATE can hold: 128 presentation contexts and two other items, of 64 KB each.
constexpr std::uint32_t LongestBody = 9 << 20;

std::chrono::seconds ConfiguredTimeout() {
    constexpr std::uint32_t Default = 60;
    constexpr std::uint32_t Shortest = 20;
    return std::chrono::seconds(std::max(GetRegWord("Timeout", Default), Shortest));
}

}  // namespace

PduChannel::PduChannel(int association) : association_(association), timeout_(ConfiguredTimeout()) {}

CSyncSocket& PduChannel::Attach(std::unique_ptr<CSyncSocket> socket) {
    socket->SetTimeouts(timeout_, timeout_);
    const std::scoped_lock lock(lock_);
    socket_ = std::move(socket);
    if (ended_) {
        socket_->Close();
    }
    return *socket_;
}

void PduChannel::RequireOpen() {
    if (failure_) {
        throw *failure_;
    }
    if (abortRequested_) {
        Abort();
    }
    if (ended_) {
        ThrowDicomError(Error::AssociationAborted);
    }
    if (!socket_) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
}

bool PduChannel::HasInput() {
    RequireOpen();
    return !unread_.empty() || socket_->IsReadable();
}

void PduChannel::AwaitInput() {
    {
        const std::scoped_lock lock(lock_);
        RequireOpen();
        isAwaitingInput_ = true;
    }
    const ScopeExit end([this] {
        const std::scoped_lock lock(lock_);
        isAwaitingInput_ = false;
    });
    Refill(std::nullopt);
}

void PduChannel::Refill(std::optional<std::chrono::milliseconds> timeout) {
    RequireOpen();
    if (!unread_.empty()) {
        return;
    }
    socket_->SetTimeouts(timeout, timeout_);
    const std::span<std::uint8_t> room = ReceiveRoom();
    unread_ = room.first(socket_->Receive(room));
    if (unread_.empty()) {
        ThrowDicomError(Error::RemoteDisconnected, "(not available)");
    }
    wasBufferFilled_ = unread_.size() == room.size();
    bytesReceived_ += unread_.size();
}

std::span<std::uint8_t> PduChannel::ReceiveRoom() {
    if (bufferSize_ == 0 || (wasBufferFilled_ && bufferSize_ < LargestReceiveBuffer)) {
        bufferSize_ = bufferSize_ == 0 ? SmallestReceiveBuffer : 2 * bufferSize_;
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_);
    }
    return {buffer_.get(), bufferSize_};
}

std::span<const std::uint8_t> PduChannel::Take(std::size_t most) {
    Refill(timeout_);
    const auto taken = unread_.first(std::min(most, unread_.size()));
    unread_ = unread_.subspan(taken.size());
    return taken;
}

void PduChannel::ReadExactly(std::span<std::uint8_t> header) {
    for (auto missing = header; !missing.empty();) {
        missing = CopyBytes(Take(missing.size()), missing);
    }
    LogAssocHexDump(association_, Direction::In, LogLevel::PduHeadersIn, {}, header);
}

PduType PduChannel::PeekType() {
    Refill(timeout_);
    const auto type = static_cast<PduType>(unread_.front());
    if (type == PduType::Abort) {
        const ScopeExit close([this] { Close(); });
        const AbortPDU abort = DecodeAbort(ReadBody(), association_);
        ThrowDicomError(Error::AbortReceived, abort.source, abort.reason);
    }
    return type;
}

std::uint32_t PduChannel::ReadHeader() {
    std::array<std::uint8_t, PduHeaderSize> header;
    ReadExactly(header);
    return ByteReader(std::span(header).last<sizeof(std::uint32_t)>()).U32BE();
}

std::vector<std::uint8_t> PduChannel::ReadBody() {
    const std::uint32_t length = ReadHeader();
    if (length > LongestBody) {
        ThrowInvalidDataAt(bytesReceived_ - unread_.size());
    }
    std::vector<std::uint8_t> body;
    while (body.size() < length) {
        const auto bytes = Take(length - body.size());
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    LogAssocHexDump(association_, Direction::In, LogLevel::PduHeadersIn, {}, body);
    return body;
}

void PduChannel::SendPdu(std::span<const std::uint8_t> pdu) {
    LogOutgoing(pdu);
    Send(pdu);
}

void PduChannel::Send(std::span<const std::uint8_t> pdus) {
    RequireOpen();
    try {
        Transmit(pdus);
    } catch (...) {
        Close();  // part of a PDU may have gone, so not even an A-ABORT can follow
        throw Fail();
    }
}

void PduChannel::LogOutgoing(std::span<const std::uint8_t> pdu) const {
    LogAssocHexDump(association_, Direction::Out, LogLevel::PduDataOut, {}, pdu);
    LogAssocHexDump(association_, Direction::Out, LogLevel::PduHeadersOut, {}, pdu);
}

void PduChannel::Transmit(std::span<const std::uint8_t> bytes) {
    socket_->Send(bytes);
    bytesSent_ += bytes.size();
}

void PduChannel::Finish() {
    if (socket_) {
        socket_->EndSession();
    }
    Close();
}

void PduChannel::Abort() {
    if (!ended_.exchange(true) && socket_) {
        try {
            LogAssocText(association_, Direction::Out, LogLevel::Associations, "Sending Abort");
            const std::vector<std::uint8_t> pdu = EncodeAbort(abort_, association_);
            LogOutgoing(pdu);
            Transmit(pdu);
            socket_->EndSession();
        } catch (...) {
            // A peer that cannot be told learns it from the closed socket.
        }
    }
    abortRequested_ = false;
    Close();
}

const DCM_Exception& PduChannel::Fail() {
    if (!failure_) {
        // After an expiry, what the closed socket made the driving thread raise is only its consequence.
        failure_ = hasExpired_ ? DCM_Exception(Error::ReceiveTimeout, ErrorMessage(Error::ReceiveTimeout))
                               : CurrentDicomError();
    }
    Abort();
    return *failure_;
}

void PduChannel::Close() {
    const std::scoped_lock lock(lock_);
    ended_ = true;
    if (socket_) {
        socket_->Close();
    }
}

void PduChannel::Expire() {
    hasExpired_ = true;
    Close();
}

void PduChannel::RequestAbort(AbortPDU abort) {
    const std::scoped_lock lock(lock_);
    abort_ = abort;
    if (isAwaitingInput_) {
        Abort();
    } else {
        abortRequested_ = true;
    }
}

}  // namespace halvane
