#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/message.h"

// The character set of identifiers. A peer takes the bytes of one without Specific Character Set (0008,0005) as the
// default repertoire, so keys beyond ASCII go out with one that names their set.

namespace halvane {

/// ISO_IR 100 where it holds each key, else ISO_IR 192; empty for keys in ASCII alone.
std::string_view CharacterSetForKeys(std::span<const std::wstring> keys);

/// Raises Error::TextNotInCharacterSet for a key that none of those sets holds, such as one with half a UTF-16 pair.
void CheckKey(std::wstring_view key);

/// The identifier itself, or where it names no character set but has text beyond ASCII, in the code page as the host
/// gave it, a copy in the set of CharacterSetForKeys that names it. Items with a set of their own keep it.
SmartPtr<CMessage> WithNamedCharacterSet(SmartPtr<CMessage> identifier);

}  // namespace halvane
