#include "platform/clipboard.h"

#include <gmock/gmock.h>

#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>

#include "platform/handle.h"
#include "platform/system_error.h"
#include "support/import_patch.h"

namespace halvane::test {
namespace {

using namespace std::chrono_literals;
using Window = Owner<HWND, &DestroyWindow>;

const std::vector<std::uint8_t> Text = {'c', 'l', 'i', 'p', 0};
const std::vector<std::uint8_t> OtherText = {'o', 't', 'h', 'e', 'r', 0};

Window NewWindow() {
    return Window(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
}

/// While it lives, SetClipboardData in this program fails as Windows' does once a clipboard that was opened with no
/// window is emptied, which leaves it without an owner. Wine's lets that pass.
class WindowsClipboard {
public:
    WindowsClipboard() { current = this; }
    ~WindowsClipboard() { current = nullptr; }
    WindowsClipboard(const WindowsClipboard&) = delete;
    WindowsClipboard& operator=(const WindowsClipboard&) = delete;

    /// The window that the clipboard was last opened with.
    std::optional<HWND> Opener() const { return opener_; }

private:
    static BOOL WINAPI Open(HWND window) {
        const BOOL opened = current->open_.Original<decltype(OpenClipboard)>()(window);
        if (opened) {
            current->opener_ = window;
        }
        return opened;
    }

    static HANDLE WINAPI Set(UINT format, HANDLE data) {
        if (!current->opener_.value_or(nullptr)) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        return current->set_.Original<decltype(SetClipboardData)>()(format, data);
    }

    static inline WindowsClipboard* current = nullptr;
    std::optional<HWND> opener_;
    ImportPatch open_{GetModuleHandleW(nullptr), "user32.dll", "OpenClipboard", reinterpret_cast<void*>(&Open)};
    ImportPatch set_{GetModuleHandleW(nullptr), "user32.dll", "SetClipboardData", reinterpret_cast<void*>(&Set)};
};

/// Another window, on a thread of its own, that holds the clipboard open until its time is up or it is let go.
class ClipboardHolder {
public:
    explicit ClipboardHolder(std::chrono::milliseconds time) : thread_([this, time] { Hold(time); }) {
        opened_.acquire();
    }

    ~ClipboardHolder() {
        letGo_.release();
        thread_.join();
    }

    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    bool IsHolding() const { return isHolding_; }

private:
    void Hold(std::chrono::milliseconds time) {
        const Window window = NewWindow();
        isHolding_ = OpenClipboard(window.get());
        opened_.release();
        std::ignore = letGo_.try_acquire_for(time);
        if (isHolding_) {
            CloseClipboard();
        }
    }

    bool isHolding_ = false;
    std::binary_semaphore opened_{0};
    std::binary_semaphore letGo_{0};
    std::thread thread_;  // last, as it uses the rest
};

TEST(Clipboard, IsWrittenForAWindowOfItsOwnThatIsGoneAfterwards) {
    {
        const WindowsClipboard asOnWindows;
        ASSERT_NO_THROW(WriteClipboard(CF_TEXT, Text));
        ASSERT_TRUE(asOnWindows.Opener());
        EXPECT_FALSE(IsWindow(*asOnWindows.Opener()));
    }
    EXPECT_EQ(ReadClipboard(CF_TEXT), Text);
}

TEST(Clipboard, WaitsAMomentForAnotherProgramThatHoldsIt) {
    for (const std::chrono::milliseconds time : {0ms, 50ms, 200ms}) {
        SCOPED_TRACE(time.count());
        WriteClipboard(CF_TEXT, OtherText);
        {
            const ClipboardHolder other(time);
            ASSERT_TRUE(other.IsHolding());
            EXPECT_NO_THROW(WriteClipboard(CF_TEXT, Text));
        }
        const ClipboardHolder other(time);
        EXPECT_EQ(ReadClipboard(CF_TEXT), Text);
    }
}

TEST(Clipboard, FailsWhenAnotherProgramHoldsItLonger) {
    WriteClipboard(CF_TEXT, Text);
    {
        const ClipboardHolder other(10s);
        ASSERT_TRUE(other.IsHolding());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(WriteClipboard(CF_TEXT, OtherText), SystemError);
        EXPECT_THROW(ReadClipboard(CF_TEXT), SystemError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    EXPECT_EQ(ReadClipboard(CF_TEXT), Text);
}

}  // namespace
}  // namespace halvane::test
