/*
 * Reads and writes the header before an element's value, in implicit or explicit VR and either
 * byte order. ReadHeader and WriteHeader mirror each other: eight bytes come first, HasVRField
 * decides whether the second four are a length or a VR field, and a VR of the long form adds a
 * four-byte length. A change to one must be matched in the other, or streams written here can't be
 * read back.
 */
#include "data/element_header.h"

#include <array>
#include <bit>

#include "codec/bytes.h"

namespace halvane {
namespace {

/// The eight bytes with which every header begins.
struct HeaderStart {
    std::uint16_t group;
    std::uint16_t element;
    std::uint32_t lengthOrVR;
};

/// The second half of those in explicit VR.
struct VRField {
    std::array<char, 2> letters;
    std::uint16_t lengthOrReserved;
};

// From the stream's byte order to ours, or back.
std::uint16_t Reorder(std::uint16_t value, Coding coding) {
    // Swapping twice restores the value, so the same function serves reading and writing.
    return coding.bigEndian ? __builtin_bswap16(value) : value;
}

std::uint32_t Reorder(std::uint32_t value, Coding coding) {
    return coding.bigEndian ? __builtin_bswap32(value) : value;
}

template <class T>
T Read(CAssociationBase& stream) {
    T value;
    stream.Read(WritableBytesOf(value));
    return value;
}

}  // namespace

ElementHeader ReadHeader(CAssociationBase& stream, Coding coding) {
    const auto start = Read<HeaderStart>(stream);
    const Tag tag{Reorder(start.group, coding), Reorder(start.element, coding)};
    if (!HasVRField(tag, coding)) {
        return {.tag = tag, .length = Reorder(start.lengthOrVR, coding)};
    }
    // The letters stand in the same order in both codings, so these four bytes are split unswapped
    // and only the short length is reordered.
    const auto field = std::bit_cast<VRField>(start.lengthOrVR);
    const VR vr = VRFromText({field.letters.data(), field.letters.size()});
    if (!TraitsOf(vr).longForm) {
        return {.tag = tag, .vr = vr, .length = Reorder(field.lengthOrReserved, coding)};
    }
    const std::uint32_t length = Reorder(Read<std::uint32_t>(stream), coding);
    // `reserved` is neither swapped here nor in WriteHeader, so its two bytes are written back as
    // they were read.
    return {.tag = tag, .vr = vr, .reserved = field.lengthOrReserved, .length = length};
}

void WriteHeader(CAssociationBase& stream, const ElementHeader& header, Coding coding) {
    const std::uint32_t length = Reorder(header.length, coding);
    HeaderStart start{Reorder(header.tag.group, coding), Reorder(header.tag.element, coding), length};
    if (!HasVRField(header.tag, coding)) {
        stream.Write(BytesOf(start));
        return;
    }
    const bool longForm = TraitsOf(header.vr).longForm;
    // The VR's number holds its two letters, the first in the high byte: 0x4F42 is written as 'O',
    // 'B'.
    const auto code = static_cast<std::uint16_t>(header.vr);
    start.lengthOrVR = std::bit_cast<std::uint32_t>(
        VRField{{static_cast<char>(code >> 8), static_cast<char>(code)},
                longForm ? header.reserved : Reorder(static_cast<std::uint16_t>(header.length), coding)});
    stream.Write(BytesOf(start));
    if (longForm) {
        stream.Write(BytesOf(length));
    }
}

}  // namespace halvane
