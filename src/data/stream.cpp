#include "data/stream.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"

namespace halvane {
namespace {

int NextStreamNumber() {
    static std::atomic<int> count;
    return ++count;
}

std::size_t ConfiguredBlockSize() {
    constexpr std::uint32_t Default = 64 << 10;
    constexpr std::uint32_t Largest = 64 << 20;
    const std::uint32_t size = GetRegWord("BlockSize", Default);
    return size == 0 ? Default : std::min(size, Largest);
}

}  // namespace

Coding Coding::Of(std::string_view transferSyntax) {
    const std::string_view syntax = Trim(transferSyntax);
    if (syntax == uid::ImplicitVRLittleEndian) {
        return {};
    }
    if (syntax == uid::ExplicitVRLittleEndian) {
        return {.explicitVR = true};
    }
    if (syntax == uid::ExplicitVRBigEndian) {
        return {.bigEndian = true, .explicitVR = true};
    }
    return {.explicitVR = true, .encapsulated = true};
}

CAssociationBase::CAssociationBase() : number_(NextStreamNumber()), blockSize_(ConfiguredBlockSize()) {}

std::span<const std::uint8_t> CAssociationBase::TakeUnread(std::uint64_t most) {
    const auto taken = unread_.first(std::min<std::uint64_t>(most, unread_.size()));
    unread_ = unread_.subspan(taken.size());
    return taken;
}

std::span<const std::uint8_t> CAssociationBase::NextBytes() {
    return heldBack_.empty() ? FillBuffer() : std::exchange(heldBack_, {});
}

bool CAssociationBase::Refill() {
    unread_ = NextBytes();
    delivered_ += unread_.size();
    return !unread_.empty();
}

void CAssociationBase::ReachEnd(std::uint64_t missing) {
    if (missing > 1 || !MaySupplyLastByte()) {
        ThrowDicomError(EndOfDataError());
    }
    static constexpr std::uint8_t Padding[1] = {};
    lastByteSupplied_ = true;
    unread_ = Padding;
    ++delivered_;
}

void CAssociationBase::ReadAcrossBuffers(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto buffered = TakeUnread(bytes.size());
        bytes = CopyBytes(buffered, bytes);

        const std::size_t direct = bytes.size() >= blockSize_ && heldBack_.empty() ? ReadMedium(bytes) : 0;
        delivered_ += direct;
        bytes = bytes.subspan(direct);
        if (direct == 0 && !bytes.empty() && !Refill()) {
            ReachEnd(bytes.size());
        }
    }
}

std::string CAssociationBase::ReadValue(std::size_t length) {
    if (length <= unread_.size()) {
        return std::string(AsText(TakeUnread(length)));
    }
    Require(length);
    const std::size_t firstStep = Remaining() ? length : blockSize_;
    std::string value;
    while (value.size() < length) {
        const std::size_t arrived = value.size();
        value.resize(arrived + std::min(length - arrived, std::max(firstStep, arrived)));
        Read(std::span(reinterpret_cast<std::uint8_t*>(value.data()), value.size()).subspan(arrived));
    }
    return value;
}

void CAssociationBase::Skip(std::uint64_t length) {
    if (length > unread_.size()) {
        Require(length);
    }
    while ((length -= TakeUnread(length).size()) != 0) {
        if (heldBack_.empty() && length <= Remaining() && SkipMedium(length)) {
            delivered_ += length;
            return;
        }
        if (!Refill()) {
            ReachEnd(length);
        }
    }
}

std::span<const std::uint8_t> CAssociationBase::Peek(std::size_t length) {
    while (unread_.size() < length) {
        if (unread_.empty()) {
            if (!Refill()) {
                break;
            }
            continue;
        }
        // The medium is about to reuse the buffer that holds the unread bytes.
        unread_ = joined_ = std::vector(unread_.begin(), unread_.end());
        const auto next = NextBytes();
        if (next.empty()) {
            break;
        }
        const auto wanted = next.first(std::min(next.size(), length - joined_.size()));
        joined_.insert(joined_.end(), wanted.begin(), wanted.end());
        unread_ = joined_;
        heldBack_ = next.subspan(wanted.size());
        delivered_ += wanted.size();
    }
    return unread_.first(std::min(length, unread_.size()));
}

bool CAssociationBase::MoreData() {
    constexpr std::size_t IgnoredTail = 4;
    const std::optional<std::uint64_t> remaining = Remaining();
    return (remaining ? *remaining : Peek(IgnoredTail + 1).size()) > IgnoredTail;
}

void CAssociationBase::Require(std::uint64_t length) {
    const std::optional<std::uint64_t> remaining = Remaining();
    if (remaining && length > *remaining && (length - *remaining > 1 || !MaySupplyLastByte())) {
        ThrowDicomError(EndOfDataError());
    }
}

void CAssociationBase::WriteAcrossBuffers(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || CountsOnly()) {
        Count(bytes.size());
        return;
    }
    Flush();
    if (bytes.size() >= blockSize_) {
        FlushBuffer(bytes);
        flushed_ += bytes.size();
        return;
    }
    writeBuffer_.resize(blockSize_);
    room_ = writeBuffer_;
    Write(bytes);
}

void CAssociationBase::Flush() {
    if (const std::size_t buffered = Buffered(); buffered != 0) {
        FlushBuffer({writeBuffer_.data(), buffered});
        flushed_ += buffered;
        room_ = writeBuffer_;
    }
}

void CAssociationBase::Patch(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (!CanPatch() || position > BytesWritten() || bytes.size() > BytesWritten() - position) {
        ThrowDicomError(Error::IncorrectSeek);
    }
    Flush();
    Overwrite(position, bytes);
}

void ThrowInvalidDataAt(std::uint64_t position) {
    const auto low = static_cast<std::uint32_t>(position);
    ThrowDicomError(Error::InvalidIncomingData, low, low);
}

bool ToleratesWrongConstants() {
    return (GetRegWord("Tolerant", 1) & 1) != 0;
}

}  // namespace halvane
