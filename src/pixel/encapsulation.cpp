/*
 * Reads and writes pixel data kept as a run of tagged items: an offset table, the fragments, then
 * a delimiter. ReadAllItems parses them through either of two sources with the same methods:
 * StreamSource takes each item from the stream, and BlockSource slices a block that is mapped or
 * already received. A writer calls WriteOffsetTable, then WriteItem for each fragment, then
 * WriteSequenceDelimiter; PatchOffsetTable can replace the table's contents later.
 */
#include "pixel/encapsulation.h"

#include <algorithm>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "data/tags.h"
#include "frame/error.h"
#include "pixel/native_value.h"
#include "platform/mapped_file.h"

namespace halvane {
namespace {

struct ItemHeader {
    Tag tag;
    std::uint32_t length;
};
// Headers are read and written as raw bytes of this struct, so padding in it would shift
// everything that follows.
static_assert(sizeof(ItemHeader) == ItemHeaderSize);

class StreamSource {
public:
    explicit StreamSource(CAssociationBase& stream) : stream_(stream) {}

    std::uint64_t Position() const { return stream_.BytesRead(); }
    CPixelBufferPtr Take(std::uint32_t length) { return ReadBuffer(stream_, length); }

    ItemHeader ReadHeader() {
        ItemHeader header{};
        stream_.Read(WritableBytesOf(header));
        return header;
    }

private:
    CAssociationBase& stream_;
};

/// Its fragments are slices of one block, which begins at `start` in the stream.
class BlockSource {
public:
    // With AtDelimiter, running out of bytes before a delimiter is an error. With WithBlock, the
    // exact end of the block serves as the delimiter, though a written one is accepted too.
    enum class End { AtDelimiter, WithBlock };

    BlockSource(CPixelBufferPtr block, std::uint64_t start, End end)
        : block_(std::move(block)), start_(start), end_(end) {}

    std::uint64_t Position() const { return start_ + used_; }
    CPixelBufferPtr Take(std::uint32_t length) { return block_->Slice(Advance(length), length); }

    ItemHeader ReadHeader() {
        // Only an exact end counts: 3 stray bytes after the last item still fail in Advance.
        if (end_ == End::WithBlock && used_ == block_->Size()) {
            return {tag::SequenceDelimitationItem, 0};
        }
        return ByteReader(block_->Bytes().subspan(Advance(ItemHeaderSize))).Read<ItemHeader>();
    }

private:
    std::size_t Advance(std::uint32_t length) {
        // used_ never exceeds the size, so the subtraction cannot wrap, whereas adding a huge
        // length to used_ might.
        if (length > block_->Size() - used_) {
            ThrowDicomError(Error::EndOfFile);
        }
        // Returns the position before the step, where the bytes just claimed begin.
        return std::exchange(used_, used_ + length);
    }

    CPixelBufferPtr block_;
    std::uint64_t start_;
    End end_;
    std::size_t used_ = 0;
};

/// A wrong group is tolerated only where the element number leaves no doubt about what was meant.
void CheckTag(Tag found, std::uint64_t position) {
    if (found.group == tag::Item.group) {
        return;
    }
    const Tag meant = found.InGroup(tag::Item.group);
    if ((meant != tag::Item && meant != tag::SequenceDelimitationItem) || !ToleratesWrongConstants()) {
        ThrowInvalidDataAt(position);
    }
}

/// Null at the delimiter.
template <class Source>
CPixelBufferPtr ReadItem(Source& source) {
    // Noted before ReadHeader moves the source on, so that an error names the place of the tag and
    // not of the item's contents.
    const std::uint64_t afterGroup = source.Position() + sizeof(Tag::group);
    const ItemHeader header = source.ReadHeader();
    CheckTag(header.tag, afterGroup);
    return header.tag.element == tag::Item.element ? source.Take(header.length) : nullptr;
}

template <class Source>
EncapsulatedValue ReadAllItems(Source& source) {
    EncapsulatedValue value;
    // The first item is taken as the offset table whatever it holds. If the delimiter comes at
    // once, the value stays empty and nothing more is read.
    if (const CPixelBufferPtr table = ReadItem(source)) {
        // Fewer than 4 bytes at the end are ignored: a table of 10 bytes gives two offsets.
        for (ByteReader reader(table->Bytes()); reader.Remaining() >= sizeof(std::uint32_t);) {
            value.offsets.push_back(reader.U32());
        }
        while (CPixelBufferPtr fragment = ReadItem(source)) {
            value.fragments.push_back(std::move(fragment));
        }
    }
    return value;
}

std::span<const std::uint8_t> TableBytes(std::span<const std::uint32_t> offsets) {
    return {reinterpret_cast<const std::uint8_t*>(offsets.data()), offsets.size_bytes()};
}

/// Where nothing vouches for the length, memory is taken in steps that the bytes received have earned. The first holds
/// most images whole, since growing a block costs more than receiving it.
CPixelBufferPtr ReadAsItArrives(CAssociationBase& stream, std::uint32_t length) {
    constexpr std::uint64_t FirstStep = 2 << 20;
    constexpr std::uint64_t Growth = 4;
    CPixelBufferPtr buffer = CPixelBuffer::Allocate(std::min<std::uint64_t>(length, FirstStep));
    stream.Read(buffer->WritableBytes());
    // A length of 20 MiB is received in blocks of 2, 8 and 20 MiB. If the stream ends early, no
    // more than four times what has arrived is allocated, beyond the first step.
    while (buffer->Size() < length) {
        CPixelBufferPtr grown = CPixelBuffer::Allocate(std::min<std::uint64_t>(length, Growth * buffer->Size()));
        CopyBytes(buffer->Bytes(), grown->WritableBytes());
        stream.Read(grown->WritableBytes().subspan(buffer->Size()));
        buffer = std::move(grown);
    }
    return buffer;
}

}  // namespace

CPixelBufferPtr ReadBuffer(CAssociationBase& stream, std::uint32_t length) {
    if (!stream.Remaining()) {
        return ReadAsItArrives(stream, length);
    }
    // Comes before the allocation, so that a length refused here costs no memory.
    stream.Require(length);
    CPixelBufferPtr buffer = CPixelBuffer::Allocate(length);
    stream.Read(buffer->WritableBytes());
    return buffer;
}

bool IsAtItem(CAssociationBase& stream) {
    // Peeks, so that the tag is still there for ReadItems to read.
    return std::ranges::equal(stream.Peek(sizeof(Tag)), BytesOf(tag::Item));
}

EncapsulatedValue ReadItems(CAssociationBase& stream, const MappedFile* file) {
    if (!file) {
        StreamSource source(stream);
        return ReadAllItems(source);
    }
    const std::uint64_t start = stream.BytesRead();
    // A position beyond the end of the file gives a rest of 0 instead of wrapping round.
    const std::uint64_t rest = file->Size() - std::min(start, file->Size());
    BlockSource source(CPixelBuffer::Map(*file, start, rest), start, BlockSource::End::AtDelimiter);
    EncapsulatedValue value = ReadAllItems(source);
    // Parsing the mapped block has not moved the stream, so it is now brought past the items and
    // their delimiter.
    stream.Skip(source.Position() - start);
    return value;
}

EncapsulatedValue ReadItemsOfLength(CAssociationBase& stream, std::uint32_t length) {
    // Taken before ReadBuffer advances the stream, so that positions in errors count from the
    // stream's beginning.
    const std::uint64_t start = stream.BytesRead();
    BlockSource source(ReadBuffer(stream, length), start, BlockSource::End::WithBlock);
    return ReadAllItems(source);
}

void WriteItem(CAssociationBase& stream, std::span<const std::uint8_t> bytes) {
    stream.Write(BytesOf(ItemHeader{tag::Item, NativeLength(bytes.size())}));
    stream.Write(bytes);
    // DICOM values have even length, so an odd fragment gets a zero byte after it.
    if (bytes.size() % 2 == 1) {
        stream.Write(BytesOf(std::uint8_t{0}));
    }
}

void WriteOffsetTable(CAssociationBase& stream, std::span<const std::uint32_t> offsets) {
    WriteItem(stream, TableBytes(offsets));
}

// `position` is where the table's item begins, and its header is left as written. The new table
// must have as many offsets as the old, since the bytes are replaced in place.
void PatchOffsetTable(CAssociationBase& stream, std::uint64_t position, std::span<const std::uint32_t> offsets) {
    stream.Patch(position + ItemHeaderSize, TableBytes(offsets));
}

void WriteSequenceDelimiter(CAssociationBase& stream) {
    stream.Write(BytesOf(ItemHeader{tag::SequenceDelimitationItem, 0}));
}

}  // namespace halvane
