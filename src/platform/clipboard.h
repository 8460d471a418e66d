#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32.h"

// Both throw SystemError while another program keeps the clipboard open.

namespace halvane {

/// A copy of what the clipboard holds in that format; empty when there is nothing.
std::vector<std::uint8_t> ReadClipboard(UINT format);

/// Replaces all that the clipboard holds.
void WriteClipboard(UINT format, std::span<const std::uint8_t> bytes);

}  // namespace halvane
