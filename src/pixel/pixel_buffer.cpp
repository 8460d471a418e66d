/*
 * Makes the blocks that hold pixel bytes. Each factory pairs a span with an owner that keeps the
 * memory in place: a heap block, a string, a mapped view or another buffer. The owner goes with
 * the buffer's last reference, so the span is good for as long as somebody holds the buffer.
 */
#include "pixel/pixel_buffer.h"

#include <algorithm>
#include <new>

#include "codec/bytes.h"
#include "frame/error.h"
#include "pixel/spare_block.h"
#include "platform/mapped_file.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

/// No value of a data element is longer.
constexpr std::uint64_t LargestBlock = std::min<std::uint64_t>(UINT32_MAX, PTRDIFF_MAX);

class HeapBuffer final : public CPixelBuffer {
public:
    // The base is built first, so the span is taken from the block before the block is moved.
    explicit HeapBuffer(std::unique_ptr<HeapBlock> block)
        : CPixelBuffer(block->Bytes(), true), block_(std::move(block)) {}
    ~HeapBuffer() override { GiveBackBlock(std::move(block_)); }

private:
    std::unique_ptr<HeapBlock> block_;
};

/// Bytes that stay where they are for as long as `Keeper` exists.
template <class Keeper>
class KeptBuffer final : public CPixelBuffer {
public:
    KeptBuffer(std::span<const std::uint8_t> bytes, bool writable, Keeper keeper)
        : CPixelBuffer(bytes, writable), keeper_(std::move(keeper)) {}

private:
    Keeper keeper_;
};

}  // namespace

CPixelBufferPtr CPixelBuffer::Allocate(std::uint64_t size) {
    // Checked before the cast, which in a 32-bit build would cut 0x100000010 down to 0x10.
    if (size > LargestBlock) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    try {
        return Make<HeapBuffer>(TakeBlock(static_cast<std::size_t>(size)));
    } catch (const std::bad_alloc&) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
}

CPixelBufferPtr CPixelBuffer::AllocateZeroed(std::uint64_t size) {
    CPixelBufferPtr buffer = Allocate(size);
    std::ranges::fill(buffer->WritableBytes(), std::uint8_t{0});
    return buffer;
}

CPixelBufferPtr CPixelBuffer::CopyOf(std::span<const std::uint8_t> bytes) {
    CPixelBufferPtr buffer = Allocate(bytes.size());
    CopyBytes(bytes, buffer->WritableBytes());
    return buffer;
}

CPixelBufferPtr CPixelBuffer::Adopt(std::string bytes) {
    // A short string can keep its characters inside the object, so moving it would leave the span
    // behind; on the heap the string itself stays put.
    auto keeper = std::make_unique<std::string>(std::move(bytes));
    return Make<KeptBuffer<decltype(keeper)>>(TextBytes(*keeper), true, std::move(keeper));
}

CPixelBufferPtr CPixelBuffer::Map(const MappedFile& file, std::uint64_t offset, std::uint64_t size) {
    // An empty range is not mapped, and unlike a mapped one its block is writable.
    if (size == 0) {
        return Allocate(0);
    }
    try {
        MappedView view = file.Map(offset, size);
        return Make<KeptBuffer<MappedView>>(view.Bytes(), false, std::move(view));
    } catch (const SystemError& error) {
        if (error.IsOutOfMemory()) {
            ThrowDicomError(Error::MemoryLimitExceeded);  // no room in the address space for the view
        }
        ThrowDicomError(Error::FileMapping, HRESULT_CODE(error.Result()));
    }
}

CPixelBufferPtr CPixelBuffer::Slice(std::uint64_t offset, std::uint64_t size) {
    // The offset is tested first so that the subtraction cannot wrap. In a block of 100 bytes,
    // offset 90 allows up to 10 more, and offset 100 only an empty slice.
    if (offset > Size() || size > Size() - offset) {
        ThrowDicomError(Error::ShortPixelData);
    }
    const auto part = bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    return Make<KeptBuffer<CPixelBufferPtr>>(part, writable_, this);
}

std::span<std::uint8_t> CPixelBuffer::WritableBytes() {
    if (!writable_) {
        ThrowDicomError(Error::PixelDataAccess);
    }
    return {const_cast<std::uint8_t*>(bytes_.data()), bytes_.size()};
}

}  // namespace halvane
