#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/vr.h"

namespace halvane {

/// SH, LO, ST, LT, PN, UC and UT: the VRs whose text is in the Specific Character Set. Others are in the code page.
bool UsesSpecificCharacterSet(VR vr);

/// Conversion of text values by Specific Character Set (PS3.5 section 6.1).
class CUnicode {
public:
    /// `specificCharacterSet` is the whole text of (0008,0005). Bad text raises nothing.
    static std::wstring DecodeValue(std::string_view bytes, VR vr, std::string_view specificCharacterSet);

    /// The bytes that DecodeValue turns back into `text`; none when a character is in none of the sets named. Where
    /// the sets have code extensions, each character that the current ones lack designates the first named set that
    /// has it, and the first set is back before each delimiter: the end of a line, of a value, and in PN of a
    /// component (PS3.5 section 6.1.2.5.3). An empty Specific Character Set holds ASCII alone.
    static std::optional<std::string> EncodeValue(std::wstring_view text, VR vr, std::string_view specificCharacterSet);
};

}  // namespace halvane
