/*
 * Tests a control as its container sees it, with Swatch as the control. ControlHost puts it in a
 * window, sends it messages and captures its pixels, while an event sink turns fired events into
 * lines of text that are compared in order. Other tests use the control without that fixture, to
 * check drawing, lifetime, property notification, safety options and registration.
 */
#include "com/control.h"

#include <gmock/gmock.h>

#include "com/registration.h"
#include "com/swatch.h"
#include "platform/scope_exit.h"
#include "support/control_host.h"
#include "support/event_sink.h"

#include <objsafe.h>

namespace halvane::test {
namespace {

using testing::ElementsAre;

constexpr COLORREF Blue = RGB(0, 0, 255);

class PropertyWatcher final : public ComObject<IPropertyNotifySink> {
public:
    STDMETHODIMP OnChanged(DISPID id) override {
        changed.push_back(id);
        return S_OK;
    }
    // S_FALSE vetoes the edit, so a change of caption is refused while other properties may
    // change.
    STDMETHODIMP OnRequestEdit(DISPID id) override { return id == DISPID_CAPTION ? S_FALSE : S_OK; }

    std::vector<DISPID> changed;
};

class ControlBase : public testing::Test {
protected:
    template <class Interface>
    CInterfacePtr<Interface> As() const {
        return Query<Interface>(swatch.Get());
    }

    CDispPtr<Swatch> swatch = Make<Swatch>();
};

class HostedControl : public ControlBase {
protected:
    HostedControl() {
        for (const EventDescription& event : StockEvents()) {
            // Records an event as its name and arguments, such as "MouseDown 1 0 5 6" for button,
            // shift state and position. The description is captured by copy because the handler
            // outlives the loop.
            events.On(event.id, [this, event](IncomingCall& call) {
                std::string& line = fired.emplace_back(event.name);
                for (std::size_t i = 0; i < call.Count(); ++i) {
                    line += " " + call[i].Text();
                }
            });
        }
    }

    ControlHost host{Variant(swatch), {60, 40}};
    EventSink events{swatch};
    std::vector<std::string> fired;
};

TEST_F(HostedControl, PaintsAsItDrawsAndFollowsItsContainerAndProperties) {
    host.control.Put("BackColor", static_cast<long>(Blue));
    host.Resize({80, 50});
    const Pixels shown = host.Capture();
    EXPECT_EQ(shown.At(0, 0), Blue);
    EXPECT_EQ(shown.At(69, 39), Blue);
    EXPECT_EQ(shown.At(70, 40), Swatch::Red);
    // Drawing without the window must give the same pixels as the window shows.
    EXPECT_TRUE(shown == DrawControl(swatch, {80, 50}, {0, 0, 80, 50}));
    EXPECT_EQ(host.control.Get("hWnd").Long(), HandleToLong(host.Window()));

    host.control.Put("BorderStyle", 1);
    // The border takes one pixel from each side, so 80 by 50 leaves 78 by 48.
    EXPECT_EQ(swatch->DisplayRect().Extent(), (Size{78, 48}));
    EXPECT_THROW(host.control.Put("BorderStyle", 2), HostError);
}

TEST_F(HostedControl, FiresMouseEventsInOrderAndClicksOnlyInside) {
    host.SendMouse(WM_LBUTTONDOWN, {5, 6}, MK_LBUTTON);
    EXPECT_EQ(GetFocus(), host.Window());
    host.SendMouse(WM_LBUTTONUP, {5, 6});
    // A double click stands in for the second press: it gives DblClick without MouseDown, and the
    // release after it gives no Click.
    host.SendMouse(WM_LBUTTONDBLCLK, {5, 6}, MK_LBUTTON);
    host.SendMouse(WM_LBUTTONUP, {5, 6});
    host.SendMouse(WM_RBUTTONDOWN, {1, 1}, MK_RBUTTON);
    EXPECT_EQ(GetCapture(), host.Window());
    // Capture brings this move to the control although it lies outside the window, and -3 must
    // come through as a signed number. The release outside ends the capture and gives no Click.
    host.SendMouse(WM_MOUSEMOVE, {-3, 1}, MK_RBUTTON);
    host.SendMouse(WM_RBUTTONUP, {-3, 1});
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_THAT(fired, ElementsAre("MouseDown 1 0 5 6", "MouseUp 1 0 5 6", "Click", "DblClick", "MouseUp 1 0 5 6",
                                   "MouseDown 2 0 1 1", "MouseMove 2 0 -3 1", "MouseUp 2 0 -3 1"));
}

TEST_F(HostedControl, KeepsNavigationKeysFromTheContainerAndIsSilentWhileFrozen) {
    const auto translate = [&](WPARAM key) {
        MSG message{.hwnd = host.Window(), .message = WM_KEYDOWN, .wParam = key};
        return As<IOleInPlaceActiveObject>()->TranslateAccelerator(&message);
    };
    // S_OK claims the key, and the control fires KeyDown for it. S_FALSE leaves Tab to the
    // container, without an event.
    EXPECT_EQ(translate(VK_LEFT), S_OK);
    EXPECT_EQ(translate(VK_TAB), S_FALSE);
    As<IOleControl>()->FreezeEvents(TRUE);
    // An event raised while frozen is dropped and not kept for later, so just the b, code 98, is
    // recorded.
    host.Send(WM_CHAR, 'a');
    As<IOleControl>()->FreezeEvents(FALSE);
    host.Send(WM_CHAR, 'b');
    EXPECT_THAT(fired, ElementsAre("KeyDown 37 0", "KeyPress 98"));
}

TEST_F(HostedControl, CanBeClosedByItsOwnEventAndActivatedAgain) {
    // Closes the control, and with it the window, while that window is still handling the press.
    // The verb then has to bring back a window with focus and picture.
    events.On(DISPID_MOUSEDOWN, [&](IncomingCall&) { As<IOleObject>()->Close(OLECLOSE_NOSAVE); });
    host.SendMouse(WM_LBUTTONDOWN, {1, 1}, MK_LBUTTON);
    EXPECT_EQ(swatch->Window(), nullptr);
    ASSERT_EQ(As<IOleObject>()->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(GetFocus(), host.Window());
    EXPECT_EQ(host.Capture().At(59, 39), Swatch::Red);
}

TEST_F(ControlBase, DrawsWithoutAWindowAndOnlyInsideItsBounds) {
    swatch->SetBackColor({Blue});
    const Pixels drawn = DrawControl(swatch, {60, 60}, {10, 20, 40, 50});
    EXPECT_EQ(drawn.At(10, 20), Blue);
    EXPECT_EQ(drawn.At(39, 49), Swatch::Red);
    // Right and bottom edges are exclusive: 39, 49 is still drawn, while 40, 50 stays untouched at
    // 0.
    EXPECT_EQ(drawn.At(40, 50), 0U);
    EXPECT_EQ(swatch->DisplayRect(), (Rect{10, 20, 40, 50}));
}

TEST_F(ControlBase, DiesWithItsWindowOnceTheContainerOrALoneHostLetsGo) {
    const OwnedWindow parent = TopWindow({50, 50});
    for (const bool hosted : {true, false}) {
        CDispPtr<Swatch> control = Make<Swatch>();
        const long address = control->Address();
        int destroyed = 0;
        // The handler refers to destroyed, which goes out of scope before control does, so control
        // has to be cleared by hand while the counter still exists.
        control->onWindowDestroyed = [&] { ++destroyed; };
        if (hosted) {
            const ControlHost host(Variant(control), {20, 20});
        } else {
            // The window is 22 by 22 outside, and a border of one pixel a side leaves 20 by 20. No
            // host holds this control, so clearing the last pointer must destroy the window as
            // well.
            control->CreateStandAlone({parent.get(), WS_CHILD | WS_VISIBLE | WS_BORDER, {5, 5, 27, 27}, L"One", 99});
            EXPECT_EQ(GetDlgItem(parent.get(), 99), control->Window());
            EXPECT_EQ(control->DisplayRect(), (Rect{0, 0, 20, 20}));
        }
        control = nullptr;
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(DispatchObject::FromAddress(address));
    }
}

TEST_F(ControlBase, ASystemClassTakesTheBackColourAndTheKeysThatTheHostLeaves) {
    ControlDescription kind = Swatch::ControlClass();
    kind.systemClass = L"EDIT";
    kind.extraStyles = ES_MULTILINE;
    const CDispPtr<Swatch> edit = Make<Swatch>(kind);
    const ControlHost host(Variant(edit), {60, 40});
    edit->SetBackColor({Blue});
    host.Resize({90, 50});
    EXPECT_EQ(host.Capture().At(88, 48), Blue);

    EventSink events(edit);
    // Changing the argument changes the key: a reaches the edit box as W, and 0 swallows the b.
    events.On(DISPID_KEYPRESS, [](IncomingCall& call) { call.Set(0, call[0].Long() == 'a' ? 'W' : 0); });
    SendMessageW(edit->Window(), WM_CHAR, 'a', 0);
    SendMessageW(edit->Window(), WM_CHAR, 'b', 0);
    wchar_t text[8];
    GetWindowTextW(edit->Window(), text, std::size(text));
    EXPECT_STREQ(text, L"W");
    edit->Refresh();
    // A pixel that is not blue shows that the edit box drew its text over the back colour.
    EXPECT_THAT(host.Capture().colours, testing::Contains(testing::Ne(Blue)));
}

TEST_F(ControlBase, AsksBeforeAStockPropertyChangesAndTellsAfterwards) {
    const auto watcher = Make<PropertyWatcher>();
    CInterfacePtr<IConnectionPoint> point;
    Check(As<IConnectionPointContainer>()->FindConnectionPoint(IID_IPropertyNotifySink, point.Receive()));
    DWORD cookie = 0;
    Check(point->Advise(watcher.Get(), &cookie));

    EXPECT_THROW(Value(swatch).Put("Caption", "Refused"), HostError);
    EXPECT_EQ(swatch->Caption(), L"");
    EXPECT_EQ(As<IPersistStreamInit>()->IsDirty(), S_FALSE);
    swatch->SetBackColor({Blue});
    // Setting the same value again is no change and must send no second notification.
    swatch->SetBackColor({Blue});
    EXPECT_THAT(watcher->changed, ElementsAre(DISPID_BACKCOLOR));
    EXPECT_EQ(As<IPersistStreamInit>()->IsDirty(), S_OK);
}

TEST_F(ControlBase, SafetyOptionsAreOnlyEverAdded) {
    EXPECT_FALSE(Query<IObjectSafety>(swatch.Get(), IID_IObjectSafety));
    // Static, so that the lambdas can use it without a capture, and set to 0 separately because it
    // outlives a single run of the test.
    static std::uint32_t options;
    options = 0;
    ControlDescription kind = Swatch::ControlClass();
    kind.safety = {[] { return options; }, [](std::uint32_t added) { options |= added; }};
    const auto safety = Query<IObjectSafety>(Make<Swatch>(kind).Get(), IID_IObjectSafety);

    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IStream, 1, 1), E_NOINTERFACE);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 4, 4), E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0, 5), S_OK);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0), E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0, 0), S_OK);
    // The enabled options end as 1: clearing bit 1 was refused above, and bit 4 lies outside the
    // supported 3 and does not show. An interface that is not covered gives an error, yet both
    // numbers are filled in.
    DWORD supported = 0;
    DWORD enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IStream, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 3U);
    EXPECT_EQ(enabled, 1U);
}

TEST_F(ControlBase, IsRegisteredAsTheSystemReadsIt) {
    const CLSID id = Swatch::Class().ClassId();
    CLSID page;
    {
        RegisterControl(id, L"Test.Swatch", Swatch::ControlClass());
        // Runs at the end of the inner block, so the last check finds the name of the page gone.
        const ScopeExit undo([&] { UnregisterControl(id, L"Test.Swatch", Swatch::ControlClass()); });
        DWORD status = 0;
        OleRegGetMiscStatus(id, DVASPECT_CONTENT, &status);
        EXPECT_EQ(status, 0x20191U);
        CInterfacePtr<IEnumOLEVERB> verbs;
        EXPECT_EQ(As<IOleObject>()->EnumVerbs(verbs.Receive()), S_OK);
        EXPECT_EQ(CLSIDFromProgID(L"Test.SwatchPage", &page), S_OK);
    }
    EXPECT_NE(CLSIDFromProgID(L"Test.SwatchPage", &page), S_OK);
}

}  // namespace
}  // namespace halvane::test
