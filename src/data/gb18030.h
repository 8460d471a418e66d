#pragma once

#include <string>
#include <string_view>

namespace halvane {

/// GB 18030-2000, as code page 54936 has it, which not every system does. What is no character becomes U+FFFD.
std::wstring DecodeGB18030(std::string_view bytes);

}  // namespace halvane
