#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvane {

/// GB 18030-2000, as code page 54936 has it, which not every system does. What is no character becomes U+FFFD.
std::wstring DecodeGB18030(std::string_view bytes);

/// None for text with a UTF-16 unit that is half of no pair.
std::optional<std::string> EncodeGB18030(std::wstring_view text);

}  // namespace halvane
