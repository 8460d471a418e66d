#pragma once

#include <string>

#include "data/tag.h"
#include "platform/variant.h"

// Values of VR AT. PS3.5 6.2 holds each tag as its group number and then its element number, of 16 bits each, in the
// byte order of the data set. A host knows the tag (gggg,eeee) as the number 0xggggeeee.

namespace halvane {

constexpr long TagToHost(Tag tag) {
    return static_cast<long>(tag.Key());
}

/// The stored bytes of a tag, or of a list of them. A host gives each as its number or as text that names it in
/// hexadecimal, "ggggeeee" or "(gggg,eeee)"; anything else raises Error::InvalidVariant, and a list of another type of
/// element Error::InvalidArrayType.
std::string HostTagsToBytes(const Variant& value);

}  // namespace halvane
