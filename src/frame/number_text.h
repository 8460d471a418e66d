#pragma once

#include <string>

#include "platform/format.h"

namespace halvane {

inline std::string IntToString(int number) {
    return std::to_string(number);
}

inline std::string ByteToHex(int byte) {
    return Format("%02X", byte);
}

/// With six decimals.
inline std::string FloatToString(double number) {
    return Format("%f", number);
}

}  // namespace halvane
