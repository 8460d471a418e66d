#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/vr.h"

namespace halvane {

bool UsesSpecificCharacterSet(VR vr);

/// Conversion of text values by Specific Character Set (PS3.5 section 6.1).
class CUnicode {
public:
    /// `specificCharacterSet` is the whole text of (0008,0005). Bad text raises nothing.
    static std::wstring DecodeValue(std::string_view bytes, VR vr, std::string_view specificCharacterSet);

    /// Free text, without escape sequences. None when the first of the character sets lacks one of its characters.
    static std::optional<std::string> EncodeValue(std::wstring_view text, std::string_view specificCharacterSet);
};

}  // namespace halvane
