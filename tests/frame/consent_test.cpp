#include "frame/consent.h"

#include <gmock/gmock.h>

#include <array>

#include "support/host.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

/// Reads and answers the real message box, from a hook on the thread that shows it.
struct User {
    static inline int button;
    static inline std::string shown;

    static BOOL CALLBACK Read(HWND window, LPARAM /*unused*/) {
        std::array<char, 1024> text{};
        GetWindowTextA(window, text.data(), text.size());
        shown += text.data();
        return TRUE;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM sender, LPARAM parameter) {
        const auto& call = *reinterpret_cast<const CWPRETSTRUCT*>(parameter);
        if (code == HC_ACTION && call.message == WM_INITDIALOG) {
            Read(call.hwnd, 0);
            EnumChildWindows(call.hwnd, Read, 0);
            PostMessageW(call.hwnd, WM_COMMAND, button, 0);
        }
        return CallNextHookEx(nullptr, code, sender, parameter);
    }
};

Error Attempt(ScriptOperation operation, int button) {
    User::button = button;
    User::shown.clear();
    const Owner<HHOOK, &UnhookWindowsHookEx> hook(
        SetWindowsHookExW(WH_CALLWNDPROCRET, User::Hook, nullptr, GetCurrentThreadId()));
    return ErrorOf([&] { CheckScriptSafety(operation); });
}

// One story, because safe mode cannot be left. It ends with everything allowed, so no other test is ever asked.
TEST(Consent, IsAskedForInSafeModeUntilItIsGiven) {
    constexpr std::uint32_t UntrustedCaller = 1;
    constexpr std::uint32_t UntrustedData = 2;
    AddSafeScriptingOptions(UntrustedData);
    EXPECT_EQ(Attempt(ScriptOperation::FileRead, IDNO), NoError);

    AddSafeScriptingOptions(UntrustedCaller);
    AddSafeScriptingOptions(0);
    EXPECT_EQ(SafeScriptingOptions(), UntrustedCaller | UntrustedData);

    const struct {
        ScriptOperation operation;
        Error refusal;
        const char* question;
        const char* asking;
        const char* given;
    } kinds[] = {
        {ScriptOperation::FileRead, Error::UnsafeFileRead, "wish file read operations",
         "(0) Asking whether file read is OK", "(0) File read is OK"},
        {ScriptOperation::LogFile, Error::UnsafeFileWrite, "wish file write operations",
         "(0) Asking whether file write is OK", "(0) File write is OK"},
        {ScriptOperation::Network, Error::UnsafeNetworkOperation, "wish outgoing network operations",
         "(0) Asking whether network operation is OK", "(0) Network operation is OK"},
    };
    LogListener log(LogLevel::Warnings);
    for (const auto& kind : kinds) {
        EXPECT_EQ(Attempt(kind.operation, IDNO), kind.refusal);
        EXPECT_THAT(User::shown, testing::AllOf(HasSubstr("Halvane Security Alert"), HasSubstr(kind.question)));
        EXPECT_EQ(Attempt(kind.operation, IDYES), NoError);
        EXPECT_EQ(Attempt(kind.operation, IDNO), NoError);
        EXPECT_THAT(log.Lines(), ElementsAre(kind.asking, kind.asking, kind.given));
    }
    EXPECT_EQ(Attempt(ScriptOperation::FileWrite, IDNO), NoError);
}

}  // namespace
}  // namespace halvane::test
