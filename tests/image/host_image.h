#pragma once

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/host.h"

namespace halvane::test {

/// An image of the built module with the message's contents, all in memory.
inline Value HostImage(const SmartPtr<CMessage>& message, const char* syntax = uid::ExplicitVRLittleEndian) {
    const Bytes file = Encoded(*message, syntax);
    return Create("DicomImages").Call("ReadArray", MakeArray(std::span(file)));
}

}  // namespace halvane::test
