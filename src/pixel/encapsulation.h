#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/stream.h"
#include "pixel/pixel_buffer.h"

// The items of encapsulated Pixel Data (PS3.5 A.4), which are always little-endian.

namespace halvane {

constexpr std::uint32_t ItemHeaderSize = 8;

struct EncapsulatedValue {
    /// The Basic Offset Table as it was read, which may be wrong.
    std::vector<std::uint32_t> offsets;
    std::vector<CPixelBufferPtr> fragments;
};

/// A value's bytes, in memory that is taken only for those that exist.
CPixelBufferPtr ReadBuffer(CAssociationBase& stream, std::uint32_t length);

bool IsAtItem(CAssociationBase& stream);

/// Reads up to and including the delimiter. With a `file` the fragments stay in it.
EncapsulatedValue ReadItems(CAssociationBase& stream, const MappedFile* file);
/// For the items of a value that has, against the standard, a defined length.
EncapsulatedValue ReadItemsOfLength(CAssociationBase& stream, std::uint32_t length);

/// What WriteItem writes for that many bytes.
inline std::uint64_t ItemSize(std::uint64_t length) {
    return ItemHeaderSize + length + length % 2;
}

/// An odd number of bytes is padded.
void WriteItem(CAssociationBase& stream, std::span<const std::uint8_t> bytes);
void WriteOffsetTable(CAssociationBase& stream, std::span<const std::uint32_t> offsets);
/// `position` is where a table of as many offsets was written.
void PatchOffsetTable(CAssociationBase& stream, std::uint64_t position, std::span<const std::uint32_t> offsets);
void WriteSequenceDelimiter(CAssociationBase& stream);

}  // namespace halvane
