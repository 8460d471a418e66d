/*
 * Drives a property page as its frame would: it gives the page two Swatch controls, activates it
 * in a window, edits its fields through window messages and compares the controls after Apply. The
 * fixture brings the page up before each of its tests, and the controls stay reachable as C++
 * objects. The last test instead opens the page through the properties verb of a hosted control,
 * so that the system's own frame has to create it.
 */
#include "com/property_page.h"

#include <gmock/gmock.h>

#include "com/class_factory.h"
#include "com/swatch.h"
#include "platform/scope_exit.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

const PageDescription& SwatchPage() {
    return Swatch::ControlClass().pages.front();
}

class PageOfTwoControls : public testing::Test {
protected:
    PageOfTwoControls() {
        // Gives the two controls different sides, 10 and 20, before the page is handed them, so
        // the page has a field without a common value.
        second->side = 20;
        IUnknown* objects[] = {first.Get(), second.Get()};
        Check(page->SetObjects(2, objects));
        const RECT place{0, 0, 200, 200};
        Check(page->Activate(frame.get(), &place, FALSE));
        Check(page->Show(SW_SHOW));
    }

    // The page's dialog is the first child of the frame, and the fields are children of that
    // dialog, so the lookup takes two steps.
    HWND Item(int id) const { return GetDlgItem(GetWindow(frame.get(), GW_CHILD), id); }

    std::wstring Text(int id) const {
        wchar_t text[20];
        return {text, static_cast<std::size_t>(GetWindowTextW(Item(id), text, std::size(text)))};
    }

    CDispPtr<Swatch> first = Make<Swatch>();
    CDispPtr<Swatch> second = Make<Swatch>();
    SmartPtr<PropertyPage> page = Make<PropertyPage>(SwatchPage());
    OwnedWindow frame = TopWindow({200, 200});
};

TEST_F(PageOfTwoControls, AppliesOnlyWhatWasEditedAndShowsWhatWasStored) {
    // The sides differ, so the field is empty. Both borders are 0, so that value is shown.
    EXPECT_EQ(Text(Swatch::SideField), L"");
    EXPECT_EQ(Text(Swatch::BorderField), L"0");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // Both controls start lit, so one click clears the box for both. Apply must not write the
    // untouched, empty side field, and the second control keeps its 20.
    SendMessageW(Item(Swatch::LitField), BM_CLICK, 0, 0);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_FALSE(first->lit || second->lit);
    EXPECT_EQ(second->side, 20);

    SetWindowTextW(Item(Swatch::SideField), L"0");
    ASSERT_EQ(page->Apply(), S_OK);
    // SetSide raises 0 to 1, so the page has to read the value back after storing it to show what
    // the control really holds.
    EXPECT_EQ(Text(Swatch::SideField), L"1");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(PageOfTwoControls, RefusesABadFieldAndAppliesNothing) {
    SetWindowTextW(Item(Swatch::SideField), L"5");
    // BorderStyle accepts 0 to 1: "2" is too large, "0.5" is not whole, and the other two are not
    // numbers. An empty field is an error here because it was edited.
    for (const wchar_t* bad : {L"2", L"0.5", L"none", L""}) {
        SetWindowTextW(Item(Swatch::BorderField), bad);
        // A refused Apply opens a modal message and would block the test, so it runs with a helper
        // that deals with the dialog.
        WithModalDialog([&] { EXPECT_EQ(page->Apply(), E_FAIL); }, [](HWND) {});
        EXPECT_EQ(GetFocus(), Item(Swatch::BorderField));
        // The side of 5 is valid, yet it isn't stored: the fields have to be checked before the
        // first one is written.
        EXPECT_EQ(first->side, 10);
    }
}

/// Adds the text of a visible window to the vector of strings at `texts`.
BOOL CALLBACK CollectShownText(HWND window, LPARAM texts) {
    wchar_t text[40];
    // Hidden windows and those without text are skipped. Text longer than the buffer is cut at 39
    // characters.
    if (IsWindowVisible(window) && GetWindowTextW(window, text, std::size(text)) > 0) {
        reinterpret_cast<std::vector<std::wstring>*>(texts)->emplace_back(text);
    }
    // Returning FALSE would end the enumeration at this window.
    return TRUE;
}

TEST(PropertiesVerb, ShowsTheControlsPageInTheSystemsFrame) {
    const auto factory = Make<ClassFactory>([] { return Make<PropertyPage>(SwatchPage()); });
    DWORD cookie = 0;
    // The system's frame creates pages by class id, so a factory for that id has to be registered
    // in this process before the verb runs.
    Check(CoRegisterClassObject(SwatchPage().ClassId(), factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                &cookie));
    // Declared before the host, so the class is revoked after the host has gone, and also when a
    // later step throws.
    const ScopeExit revoke([&] { CoRevokeClassObject(cookie); });
    const ControlHost host(Variant(Make<Swatch>()), {20, 20});
    const auto object = Query<IOleObject>(host.control.Object());

    std::vector<std::wstring> shown;
    // The verb returns when the frame is closed, so the window texts must be collected by the
    // second function while the dialog is still open.
    WithModalDialog([&] { Check(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, host.Container(), nullptr)); },
                    [&](HWND frame) { EnumChildWindows(frame, &CollectShownText, reinterpret_cast<LPARAM>(&shown)); });
    EXPECT_THAT(shown, testing::IsSupersetOf({L"10", L"Lit"}));
}

}  // namespace
}  // namespace halvane::test
