#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/error_numbers.h"

namespace halvane {

class MappedFile;

/// How a transfer syntax lays elements out. The default is implicit VR little endian.
struct Coding {
    bool bigEndian = false;
    bool explicitVR = false;
    bool encapsulated = false;

    /// Every syntax but the three native ones is explicit VR little endian with encapsulated pixel data.
    static Coding Of(std::string_view transferSyntax);
};

/// The buffered byte stream under the element reader and writer: a file, a block of memory, a database field or a
/// network association. Reads and writes that the buffer can serve are inline. One thread uses it at a time.
class CAssociationBase {
public:
    CAssociationBase(const CAssociationBase&) = delete;
    CAssociationBase& operator=(const CAssociationBase&) = delete;
    virtual ~CAssociationBase() = default;

    /// Counts the module's streams from 1; log lines carry it.
    int Number() const { return number_; }

    // Reading

    /// Raises Error::EndOfFile, or the medium's own error, when the data end first.
    void Read(std::span<std::uint8_t> bytes) {
        if (bytes.size() > unread_.size() || bytes.empty()) {
            ReadAcrossBuffers(bytes);
            return;
        }
        std::memcpy(bytes.data(), unread_.data(), bytes.size());
        unread_ = unread_.subspan(bytes.size());
    }

    /// A value whose length came from outside: memory is taken only for bytes that are known to exist or have arrived.
    std::string ReadValue(std::size_t length);
    void Skip(std::uint64_t length);
    /// The next bytes, left unread; fewer only at the end of the data. Valid until the next call.
    std::span<const std::uint8_t> Peek(std::size_t length);

    /// Whether another element follows. Up to four bytes at the end of the data are not taken for one.
    virtual bool MoreData();
    /// What is left to read, where the medium knows.
    virtual std::optional<std::uint64_t> Remaining() const { return std::nullopt; }
    /// Raises as Read would, at once, when the medium is known to hold fewer bytes. A file may lack its very last byte,
    /// which reads as zero: before mapping a range, compare with Remaining().
    void Require(std::uint64_t length);

    std::uint64_t BytesRead() const { return delivered_ - unread_.size(); }

    /// The file being read, when pixel data may stay in it; BytesRead() is then the position in that file.
    virtual std::shared_ptr<MappedFile> Mapping() { return nullptr; }

    // Writing

    void Write(std::span<const std::uint8_t> bytes) {
        if (bytes.size() > room_.size() || bytes.empty()) {
            WriteAcrossBuffers(bytes);
            return;
        }
        std::memcpy(room_.data(), bytes.data(), bytes.size());
        room_ = room_.subspan(bytes.size());
    }

    /// Hands what is buffered to the medium. The destructor doesn't.
    void Flush();

    std::uint64_t BytesWritten() const { return flushed_ + Buffered(); }

    /// Whether bytes already written can be replaced, as an offset table is once its frames are out.
    virtual bool CanPatch() const { return false; }
    /// `position` is a former value of BytesWritten(). Raises Error::IncorrectSeek unless CanPatch().
    void Patch(std::uint64_t position, std::span<const std::uint8_t> bytes);

    virtual bool IsFile() const { return false; }

    /// True for a stream that only counts: a writer need not produce bytes whose number it knows.
    virtual bool CountsOnly() const { return false; }
    /// Counts bytes as written on such a stream.
    void Count(std::uint64_t length) { flushed_ += length; }

protected:
    CAssociationBase();

    /// The size of a buffer, and the least that is worth moving without one.
    std::size_t BlockSize() const { return blockSize_; }

    /// The medium's next bytes, valid until the next call; none at the end of the data.
    virtual std::span<const std::uint8_t> FillBuffer() = 0;
    /// Puts the next bytes straight into the caller's memory and returns their number. With 0, FillBuffer is asked.
    virtual std::size_t ReadMedium(std::span<std::uint8_t> /*bytes*/) { return 0; }
    /// Passes over bytes that have not been buffered; false when they have to be read.
    virtual bool SkipMedium(std::uint64_t /*length*/) { return false; }
    /// Whether one byte missing at the end reads as zero. Some writers leave out the padding of their last value.
    virtual bool SuppliesLastByte() const { return false; }
    /// What reading beyond the end of the data raises.
    virtual Error EndOfDataError() const { return Error::EndOfFile; }

    /// Takes the buffer's contents or, for a large write, the caller's own block.
    virtual void FlushBuffer(std::span<const std::uint8_t> bytes) = 0;
    /// The medium's share in Patch: the range has been checked and flushed.
    virtual void Overwrite(std::uint64_t /*position*/, std::span<const std::uint8_t> /*bytes*/) {}

private:
    void ReadAcrossBuffers(std::span<std::uint8_t> bytes);
    std::span<const std::uint8_t> TakeUnread(std::uint64_t most);
    std::span<const std::uint8_t> NextBytes();
    bool Refill();
    bool MaySupplyLastByte() const { return !lastByteSupplied_ && SuppliesLastByte(); }
    void ReachEnd(std::uint64_t missing);

    void WriteAcrossBuffers(std::span<const std::uint8_t> bytes);
    std::size_t Buffered() const { return writeBuffer_.size() - room_.size(); }

    int number_;
    std::size_t blockSize_;

    std::span<const std::uint8_t> unread_;
    /// Holds a Peek that straddles buffers; `heldBack_` is then what follows it in the medium's buffer.
    std::vector<std::uint8_t> joined_;
    std::span<const std::uint8_t> heldBack_;
    /// The position at which `unread_` ends.
    std::uint64_t delivered_ = 0;
    bool lastByteSupplied_ = false;

    std::vector<std::uint8_t> writeBuffer_;
    std::span<std::uint8_t> room_;
    std::uint64_t flushed_ = 0;
};

/// Raises Error::InvalidIncomingData for what was read before the position.
[[noreturn]] void ThrowInvalidDataAt(std::uint64_t position);

/// Whether a field with a fixed value may have another: bit 0 of the setting "Tolerant".
bool ToleratesWrongConstants();

}  // namespace halvane
