#include "platform/clipboard.h"

#include <tuple>

#include "platform/global_memory.h"
#include "platform/handle.h"
#include "platform/hidden_window.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

using Window = Owner<HWND, &DestroyWindow>;

/// Another program keeps the clipboard open for moments, as remote desktop and the clipboard's history do; each try
/// that fails waits one pause. Some 400 ms in all.
constexpr int OpenTries = 20;
constexpr DWORD OpenPauseMs = 20;

Window NewClipboardWindow() {
    const HWND window = CreateHiddenWindow(nullptr, HWND_MESSAGE);
    if (!window) {
        ThrowLastError();
    }
    return Window(window);
}

/// Open for a window of the module's, which EmptyClipboard makes the owner: opened with none, the clipboard has no
/// owner, and SetClipboardData fails, as the documentation of OpenClipboard says. What is set stays on the clipboard
/// when the window goes, as nothing is rendered late.
class HeldClipboard {
public:
    HeldClipboard() : window_(NewClipboardWindow()) {
        for (int tries = 1; !OpenClipboard(window_.get()); ++tries) {
            if (tries == OpenTries) {
                ThrowLastError();
            }
            Sleep(OpenPauseMs);
        }
    }

    ~HeldClipboard() { CloseClipboard(); }

    HeldClipboard(const HeldClipboard&) = delete;
    HeldClipboard& operator=(const HeldClipboard&) = delete;

private:
    Window window_;
};

}  // namespace

std::vector<std::uint8_t> ReadClipboard(UINT format) {
    const HeldClipboard held;
    // The block stays the clipboard's.
    const LockedGlobalMemory block(GetClipboardData(format));
    return {block.Bytes().begin(), block.Bytes().end()};
}

void WriteClipboard(UINT format, std::span<const std::uint8_t> bytes) {
    GlobalMemory block = CopyToGlobalMemory(bytes);
    const HeldClipboard held;
    if (!EmptyClipboard() || !SetClipboardData(format, block.get())) {
        ThrowLastError();
    }
    std::ignore = block.release();  // now the clipboard's
}

}  // namespace halvane
