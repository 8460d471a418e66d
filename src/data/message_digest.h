#pragma once

#include <cstdint>

#include "data/message.h"

namespace halvane {

/// A digest of every element's tag, VR and value, in its items too, but for pixel data, whose changes in place no
/// message can see. Two messages with one digest hold, in all likelihood, the same elements.
std::uint64_t DigestOfElements(const CMessage& message);

}  // namespace halvane
