#include "viewer/dicom_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "com/property_page.h"
#include "frame/log_window.h"
#include "platform/system_error.h"
#include "resource.h"
#include "support/control_host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

/// The control is the test program's own, so that the tests can write to its log.
class LogControl : public testing::Test {
protected:
    LogControl() { PumpMessages(); }

    static void Write(std::string_view text, LogLevel level = LogLevel::Errors) {
        LogWrite(NoAssociation, level, text);
        PumpMessages();
    }

    static std::string TextOf(HWND window) {
        char text[4096];
        return std::string(text, GetWindowTextA(window, text, sizeof text));
    }

    HWND Edit() const { return GetWindow(host.Window(), GW_CHILD); }
    std::string Held() const { return log.Get("Messages", 1000).Text(); }

    const ControlHost host{Variant(CInterfacePtr<IDispatch>(Make<DicomLog>())), {520, 140}};
    const Value& log = host.control;
};

TEST_F(LogControl, KeepsOneLineFewerThanItsLengthFromAnyThread) {
    EXPECT_EQ(Held(), MakeHeaderLine() + "\r\n");
    std::jthread([] {
        for (int line = 1; line <= 60; ++line) {
            LogPrintf(3, LogLevel::Warnings, "line %i", line);
        }
    }).join();
    PumpMessages();
    EXPECT_EQ(log.Get("MessageCount").Long(), 49);
    EXPECT_THAT(Held(), AllOf(Not(HasSubstr("line 11")), HasSubstr("line 12"), EndsWith("(3) line 60\r\n")));
    EXPECT_THAT(log.Get("Messages", 2).Text(), AllOf(Not(HasSubstr("line 58")), HasSubstr("line 59")));
    EXPECT_EQ(log.Get("Messages", -1).Text(), "");

    for (const long length : {LONG_MIN, 0L, 1L, 2L, LONG_MAX}) {
        log.Put("LogLength", length);
        Write("one");
        EXPECT_EQ(log.Get("MessageCount").Long(), length > 1 ? 1 : 0);
    }
}

TEST_F(LogControl, ShowsNewLinesWhenItsTimerFiresAndAClearingAtOnce) {
    log.Put("UpdateInterval", 1000000);
    log.Put("BackColor", 0xC0FFFFL);
    Write("late");
    EXPECT_EQ(TextOf(Edit()), MakeHeaderLine() + "\r\n");
    SendMessageW(Edit(), WM_TIMER, 1, 0);
    EXPECT_THAT(TextOf(Edit()), EndsWith("late\r\n"));

    const Pixels shown = host.Capture();
    EXPECT_EQ(shown.At(400, 100), 0xC0FFFFU);
    log.Call("Clear");
    EXPECT_EQ(TextOf(Edit()), "");
    EXPECT_FALSE(host.Capture() == shown);
}

TEST_F(LogControl, ReceivesItsOwnLevelsWhileItHasAWindow) {
    Write("unwanted", LogLevel::Details);
    log.Put("LogLevel", 8);
    Write("wanted", LogLevel::Details);
    EXPECT_THAT(Held(), AllOf(Not(HasSubstr("unwanted")), EndsWith(" wanted\r\n")));
    DestroyWindow(host.Window());
    EXPECT_FALSE(IsLogged(LogLevel::Details));
}

TEST_F(LogControl, CopiesLinesToAFileWhileThatIsOpen) {
    const TempFolder folder;
    Write("before");
    log.Call("FileOpen", (folder / "copy.log").wstring());
    EXPECT_EQ(ErrorOf([&] { log.Call("FileOpen", (folder / "missing" / "copy.log").wstring()); }), Error::FileOpen);
    Write("during");
    const std::string expected = log.Get("Messages", 1).Text();
    log.Call("FileClose");
    Write("after");
    EXPECT_EQ(ReadText(folder / "copy.log"), expected);
}

TEST(LogPage, EditsTheControlWhosePropertiesSurviveReloading) {
    const Value log = Create("DicomLog");
    const OwnedWindow frame = TopWindow({400, 110});
    const auto page = Make<PropertyPage>(DicomLog::ControlClass().pages.at(0));
    IUnknown* object = log.Object();
    const RECT place{0, 0, 400, 110};
    Check(page->SetObjects(1, &object));
    Check(page->Activate(frame.get(), &place, FALSE));
    Check(page->Show(SW_SHOW));

    const HWND dialog = GetWindow(frame.get(), GW_CHILD);
    CaptureWindow(frame.get()).KeepToLookAt("log_page");
    EXPECT_EQ(GetDlgItemInt(dialog, IDC_LOG_LENGTH, nullptr, TRUE), 50U);
    SetDlgItemInt(dialog, IDC_LOG_LEVEL, 65536, TRUE);
    SetDlgItemInt(dialog, IDC_LOG_LENGTH, 9, TRUE);
    SetDlgItemInt(dialog, IDC_LOG_UPDATE_INTERVAL, 250, TRUE);
    Check(page->Apply());

    const ControlHost reloaded(Create("DicomLog"), {100, 100}, SaveToStream(log).Get());
    EXPECT_EQ(reloaded.control.Get("LogLevel").Long(), 65536);
    EXPECT_EQ(reloaded.control.Get("LogLength").Long(), 9);
    EXPECT_EQ(reloaded.control.Get("UpdateInterval").Long(), 250);
}

}  // namespace
}  // namespace halvane::test
