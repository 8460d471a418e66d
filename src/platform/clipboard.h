#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32.h"

// While another program keeps the clipboard open, both wait a moment for it, and then throw SystemError.

namespace halvane {

/// A copy of what the clipboard holds in that format; empty when there is nothing.
std::vector<std::uint8_t> ReadClipboard(UINT format);

/// Replaces all that the clipboard holds.
void WriteClipboard(UINT format, std::span<const std::uint8_t> bytes);

}  // namespace halvane
