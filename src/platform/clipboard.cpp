#include "platform/clipboard.h"

#include <tuple>

#include "platform/global_memory.h"
#include "platform/scope_exit.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

auto HoldClipboard() {
    if (!OpenClipboard(nullptr)) {
        ThrowLastError();
    }
    return ScopeExit([] { CloseClipboard(); });
}

}  // namespace

std::vector<std::uint8_t> ReadClipboard(UINT format) {
    const auto held = HoldClipboard();
    // The block stays the clipboard's.
    const LockedGlobalMemory block(GetClipboardData(format));
    return {block.Bytes().begin(), block.Bytes().end()};
}

void WriteClipboard(UINT format, std::span<const std::uint8_t> bytes) {
    GlobalMemory block = CopyToGlobalMemory(bytes);
    const auto held = HoldClipboard();
    if (!EmptyClipboard() || !SetClipboardData(format, block.get())) {
        ThrowLastError();
    }
    std::ignore = block.release();  // now the clipboard's
}

}  // namespace halvane
