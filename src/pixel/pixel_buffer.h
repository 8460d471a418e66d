#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "frame/reference_count.h"

namespace halvane {

class CPixelBuffer;
class MappedFile;
using CPixelBufferPtr = SmartPtr<CPixelBuffer>;

/// A block of pixel bytes that keeps alive whatever they lie in: the heap, a mapped file or another block.
class CPixelBuffer : public CReferenceCount {
public:
    /// Writable, and not cleared: it may be the spare block, holding another image, so the caller sets every byte.
    /// Raises Error::MemoryLimitExceeded for a size that cannot be had.
    static CPixelBufferPtr Allocate(std::uint64_t size);
    static CPixelBufferPtr AllocateZeroed(std::uint64_t size);
    static CPixelBufferPtr CopyOf(std::span<const std::uint8_t> bytes);
    /// Writable.
    static CPixelBufferPtr Adopt(std::string bytes);
    /// Read-only. Raises Error::MemoryLimitExceeded where the address space has no room for it, and Error::FileMapping
    /// for any other failure.
    static CPixelBufferPtr Map(const MappedFile& file, std::uint64_t offset, std::uint64_t size);

    /// A part of this block, writable if it is. Raises Error::ShortPixelData for one that doesn't lie within it.
    CPixelBufferPtr Slice(std::uint64_t offset, std::uint64_t size);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    bool IsWritable() const { return writable_; }
    /// Only for a block that IsWritable().
    std::span<std::uint8_t> WritableBytes();

    /// The bytes as samples; a frame is always aligned for its own.
    template <class Sample>
    std::span<const Sample> Samples() const {
        return {reinterpret_cast<const Sample*>(bytes_.data()), bytes_.size() / sizeof(Sample)};
    }

    template <class Sample>
    std::span<Sample> WritableSamples() {
        return {reinterpret_cast<Sample*>(WritableBytes().data()), bytes_.size() / sizeof(Sample)};
    }

protected:
    CPixelBuffer(std::span<const std::uint8_t> bytes, bool writable) : bytes_(bytes), writable_(writable) {}

private:
    std::span<const std::uint8_t> bytes_;
    bool writable_;
};

}  // namespace halvane
