/*
 * Moves command and data sets over a PDU channel as PDV fragments. Reading pulls: FillBuffer hands
 * the base stream bytes from the channel, reading PDV headers on the way, until the last fragment
 * is used up. Writing pushes: FlushBuffer copies bytes into an open fragment at the end of batch_,
 * and CloseFragment fills in its headers. The batch goes out when another full PDU might not fit,
 * or when SendBatch is called.
 */
#include "net/pdv_stream.h"

#include <algorithm>
#include <array>
#include <utility>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// A PDV's length counts its context id and its message control header.
constexpr std::uint32_t PdvPrefixSize = 2;
constexpr std::uint32_t PdvHeaderSize = sizeof(std::uint32_t) + PdvPrefixSize;
constexpr std::uint32_t HeadersSize = PduHeaderSize + PdvHeaderSize;

constexpr std::uint8_t CommandBit = 1;
constexpr std::uint8_t LastFragmentBit = 2;

constexpr std::uint32_t DefaultMaximumLength = 16384;
constexpr std::uint32_t DefaultBatchCount = 16;
/// Bounds what the settings can make an association hold in memory.
constexpr std::uint32_t LargestBatch = 16 << 20;

std::uint32_t ConfiguredMaximumLength() {
    const std::uint32_t length = GetRegWord("MaxPDU", DefaultMaximumLength);
    // A length of 1 to 12 would leave no room for data after the headers, so the default replaces
    // it.
    return length == 0 || length > HeadersSize ? length : DefaultMaximumLength;
}

/// Even where it can be, as PS3.8 annex E.2 wants of a fragment.
std::size_t FragmentLimitFor(std::uint32_t maximumLength) {
    // 16384 gives 16372, so a PDU with both its headers keeps within the maximum. A limit too
    // small for the headers still leaves one byte, which must not be rounded to 0, or writing
    // would never advance.
    const std::uint32_t room = std::clamp(maximumLength, HeadersSize + 1, LargestBatch) - HeadersSize;
    return room == 1 ? room : room - room % 2;
}

void StoreBigEndian(std::span<std::uint8_t> place, std::size_t value) {
    std::ranges::copy(BytesOf(__builtin_bswap32(static_cast<std::uint32_t>(value))), place.begin());
}

}  // namespace

// Each limit is computed from the member declared before it, so the order in the class matters. By
// default a batch holds 16 PDUs of 16384 bytes, 262144 in all; the 64-bit product cannot wrap
// before it is capped.
PdvStream::PdvStream()
    : maximumLength_(ConfiguredMaximumLength()),
      fragmentLimit_(FragmentLimitFor(maximumLength_ == 0 ? DefaultMaximumLength : maximumLength_)),
      batchLimit_(static_cast<std::size_t>(std::min<std::uint64_t>(
          std::uint64_t{fragmentLimit_ + HeadersSize} * GetRegWord("BatchPDU", DefaultBatchCount), LargestBatch))) {}

// A peer can only lower the limit; 0 stands for no limit and changes nothing.
void PdvStream::SetPeerMaximumLength(std::uint32_t length) {
    if (length != 0) {
        fragmentLimit_ = std::min(fragmentLimit_, FragmentLimitFor(length));
    }
}

std::uint8_t PdvStream::BeginReading(MessagePart part) {
    partIn_ = part;
    ReadPdvHeader();
    return contextIn_;
}

void PdvStream::EndReading() {
    while (MoreData()) {
        // One byte is known to be buffered and pdvLeft_ more are due, so the skip cannot run past
        // the fragment.
        Skip(std::uint64_t{pdvLeft_} + 1);
    }
}

bool PdvStream::MoreData() {
    return !Peek(1).empty();
}

std::span<const std::uint8_t> PdvStream::FillBuffer() {
    // A loop, because a PDV may carry no data and still not be the last.
    while (pdvLeft_ == 0) {
        if (lastFragment_) {
            return {};
        }
        ReadPdvHeader();
    }
    const auto data = channel_.Take(pdvLeft_);
    pdvLeft_ -= static_cast<std::uint32_t>(data.size());
    LogAssocHexDump(Number(), Direction::In, LogLevel::PduDataIn, {}, data);
    return data;
}

void PdvStream::ReadPdvHeader() {
    if (pduLeft_ == 0) {
        if (const PduType type = channel_.PeekType(); type != PduType::Data) {
            ThrowDicomError(Error::DataPduExpected, type);
        }
        pduLeft_ = channel_.ReadHeader();
    }
    if (pduLeft_ < PdvHeaderSize) {
        ThrowDicomError(Error::ReceivedDataTooShort);
    }
    std::array<std::uint8_t, PdvHeaderSize> header;
    channel_.ReadExactly(header);
    pduLeft_ -= PdvHeaderSize;

    ByteReader fields(header);
    const std::uint32_t length = fields.U32BE();
    const std::uint8_t contextId = fields.U8();
    const std::uint8_t control = fields.U8();
    // With 100 bytes left in the PDU, a length of 102 just fits. Testing for the prefix first
    // keeps the subtraction from wrapping.
    if (length < PdvPrefixSize || length - PdvPrefixSize > pduLeft_) {
        ThrowDicomError(Error::ReceivedDataTooShort);
    }
    if (static_cast<MessagePart>(control & CommandBit) != partIn_) {
        ThrowDicomErrorText(partIn_ == MessagePart::Command ? "Command expected - data set fragment received"
                                                            : "Data set expected - command fragment received");
    }
    if (std::exchange(contextIn_, contextId) != contextId) {
        LogAssocPrintf(Number(), Direction::In, LogLevel::Details, "PCID = %i", contextId);
    }
    pdvLeft_ = length - PdvPrefixSize;
    pduLeft_ -= pdvLeft_;
    lastFragment_ = (control & LastFragmentBit) != 0;
}

void PdvStream::BeginWriting(MessagePart part, std::uint8_t contextId) {
    partOut_ = part;
    contextOut_ = contextId;
}

void PdvStream::EndWriting() {
    // Bytes still in the base stream's buffer belong in the fragment before it is marked as the
    // last.
    Flush();
    CloseFragment(true);
}

void PdvStream::SendBatch() {
    // No fragment may be open here: its headers would go out blank, and fragmentStart_ would
    // outlive its bytes.
    channel_.Send(batch_);
    batch_.clear();
}

void PdvStream::DiscardOutput() {
    const ScopedValue discarding(discarding_, true);
    // Empties the base stream's buffer through FlushBuffer, which drops the bytes while
    // discarding_ is set.
    Flush();
    batch_.clear();
    fragmentStart_.reset();
}

void PdvStream::FlushBuffer(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !discarding_) {
        // A full fragment stays open until more comes: only then is it known not to be the last.
        if (FragmentRoom() == 0) {
            CloseFragment(false);
            OpenFragment();
        }
        const auto piece = bytes.first(std::min(bytes.size(), FragmentRoom()));
        batch_.insert(batch_.end(), piece.begin(), piece.end());
        bytes = bytes.subspan(piece.size());
    }
}

std::size_t PdvStream::FragmentRoom() const {
    // Without an open fragment the room is 0, which makes FlushBuffer open one.
    return fragmentStart_ ? *fragmentStart_ + HeadersSize + fragmentLimit_ - batch_.size() : 0;
}

void PdvStream::OpenFragment() {
    if (!batch_.empty() && batch_.size() + HeadersSize + fragmentLimit_ > batchLimit_) {
        SendBatch();
    }
    fragmentStart_ = batch_.size();
    // Keeps the place of the headers, whose lengths are known only when the fragment is closed.
    batch_.resize(batch_.size() + HeadersSize);
}

void PdvStream::CloseFragment(bool last) {
    if (!fragmentStart_) {
        return;
    }
    // For 100 bytes of data the PDU takes 112; its length field says 106 and the PDV's says 102,
    // as neither counts itself or what comes before it.
    const auto pdu = std::span(batch_).subspan(*std::exchange(fragmentStart_, std::nullopt));
    const auto pdv = pdu.subspan(PduHeaderSize);
    pdu[0] = static_cast<std::uint8_t>(PduType::Data);
    StoreBigEndian(pdu.subspan(PduHeaderSize - sizeof(std::uint32_t)), pdv.size());
    StoreBigEndian(pdv, pdv.size() - sizeof(std::uint32_t));
    pdv[PdvHeaderSize - 2] = contextOut_;
    pdv[PdvHeaderSize - 1] = static_cast<std::uint8_t>(partOut_) | (last ? LastFragmentBit : 0);
    LogAssocHexDump(Number(), Direction::Out, LogLevel::PduDataOut, {}, pdu);
    LogAssocHexDump(Number(), Direction::Out, LogLevel::PduHeadersOut, {}, pdu.first(HeadersSize));
}

}  // namespace halvane
