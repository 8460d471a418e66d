#pragma once

#include <cstdint>

#include "data/stream.h"
#include "data/tags.h"
#include "data/vr.h"

// What stands before a value in the element stream (PS3.5 sections 7.1 and 7.5).

namespace halvane {

/// How deep sequences may lie inside one another. Reading, writing and freeing them all recurse.
constexpr int MaxSequenceDepth = 256;

struct ElementHeader {
    Tag tag;
    /// VR::None when the stream doesn't say.
    VR vr = VR::None;
    std::uint16_t reserved = 0;
    std::uint32_t length = 0;
};

/// Items and delimiters have no VR in any coding.
constexpr bool IsItemOrDelimiter(Tag tag) {
    return tag.group == tag::Item.group && tag.element >= tag::Item.element;
}

constexpr bool HasVRField(Tag tag, Coding coding) {
    return coding.explicitVR && !IsItemOrDelimiter(tag);
}

constexpr bool HasShortLength(const ElementHeader& header, Coding coding) {
    return HasVRField(header.tag, coding) && !TraitsOf(header.vr).longForm;
}

constexpr std::uint32_t HeaderSize(const ElementHeader& header, Coding coding) {
    return HasVRField(header.tag, coding) && TraitsOf(header.vr).longForm ? 12 : 8;
}

ElementHeader ReadHeader(CAssociationBase& stream, Coding coding);
void WriteHeader(CAssociationBase& stream, const ElementHeader& header, Coding coding);

}  // namespace halvane
