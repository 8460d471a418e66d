/*
 * Drives the viewer's property page and its about box through their real windows. The fixture gets
 * the page from the built module's class factory, ties it to a viewer and shows it in a frame
 * window. The tests then type or click, call `Apply` and read the viewer's properties back.
 */
#include <gmock/gmock.h>

#include "com/guids.h"
#include "frame/version.h"
#include "platform/text.h"
#include "resource.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

// Cuts the text at 79 characters: the last of the 80 places goes to the terminator, which the
// returned length leaves out.
std::string ItemText(HWND dialog, int item) {
    wchar_t text[80];
    return Narrow({text, GetDlgItemTextW(dialog, item, text, std::size(text))});
}

class PageOfAViewer : public testing::Test {
protected:
    PageOfAViewer() {
        const auto getClassObject = reinterpret_cast<decltype(&DllGetClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "DllGetClassObject")));
        CInterfacePtr<IClassFactory> factory;
        Check(getClassObject(MakeGuid(GuidKind::Class, ClassNumber::ViewerPropPage), IID_PPV_ARGS(factory.Receive())));
        Check(factory->CreateInstance(nullptr, IID_PPV_ARGS(page.Receive())));
        IUnknown* object = viewer.Object();
        // The page gets its object before it is activated, so that its fields can start with the
        // viewer's values, which the first test compares.
        Check(page->SetObjects(1, &object));
        const RECT place{0, 0, 400, 200};
        Check(page->Activate(frame.get(), &place, FALSE));
        Check(page->Show(SW_SHOW));
        dialog = GetWindow(frame.get(), GW_CHILD);
    }

    // `viewer` refers into `host`, so `host` comes first. Destruction runs backwards, so `page`
    // goes before the frame it sits in.
    const ControlHost host{Create("DicomViewer"), {50, 50}};
    const Value& viewer = host.control;
    const OwnedWindow frame = TopWindow({400, 200});
    CInterfacePtr<IPropertyPage> page;
    HWND dialog = nullptr;
};

TEST_F(PageOfAViewer, HasEachFieldEditThePropertyThatItsLabelNames) {
    CaptureWindow(frame.get()).KeepToLookAt("viewer_page");
    int fields = 0;
    // A field with an `IDC_LABEL` takes two windows, the label and the edit behind it. The body
    // moves `label` on to the edit, so the pass ends beyond both and counts one field.
    for (HWND label = GetWindow(dialog, GW_CHILD); label; label = GetWindow(label, GW_HWNDNEXT), ++fields) {
        wchar_t text[40];
        const std::string property = Narrow({text, static_cast<std::size_t>(GetWindowTextW(label, text, 40))});
        const long before = viewer.Get(property).Long();
        long expected = before + 1;
        if (static_cast<short>(GetDlgCtrlID(label)) == IDC_LABEL) {
            label = GetWindow(label, GW_HWNDNEXT);
            EXPECT_EQ(ItemText(dialog, GetDlgCtrlID(label)), viewer.Get(property).Text()) << property;
            SetWindowTextW(label, std::to_wstring(expected).c_str());
        } else {
            // VARIANT_TRUE is -1, so a property at 0 is expected at -1 after the click, not at 1.
            expected = before ? VARIANT_FALSE : VARIANT_TRUE;
            SendMessageW(label, BM_CLICK, 0, 0);
        }
        ASSERT_EQ(page->Apply(), S_OK) << property;
        EXPECT_EQ(viewer.Get(property).Long(), expected) << property;
    }
    EXPECT_EQ(fields, 11);
}

TEST_F(PageOfAViewer, RefusesAnUnknownBorderStyle) {
    SetDlgItemTextW(dialog, IDC_BORDER_STYLE, L"2");
    // The refusal brings up a modal dialog, and `Apply` returns only once that is closed.
    WithModalDialog([&] { EXPECT_EQ(page->Apply(), E_FAIL); }, [](HWND) {});
    EXPECT_EQ(viewer.Get("BorderStyle").Long(), 0);
}

TEST(AboutBox, ShowsTheVersionAndCreditsATranslation) {
    constexpr int English = 1033;
    constexpr int French = 1036;
    const ControlHost host(Create("DicomViewer"), {50, 50});
    for (const auto& [language, credit] : {std::pair{English, L" "}, {French, L"Version française de Tarvell"}}) {
        const ScopedSetting setting("Language", language, English);
        WithModalDialog([&] { host.control.Call("AboutBox"); },
                        [&](HWND box) {
                            CaptureWindow(box).KeepToLookAt(language == English ? "about" : "about_fr");
                            EXPECT_THAT(ItemText(box, IDC_ABOUT_VERSION), testing::EndsWith(ModuleVersion));
                            EXPECT_EQ(ItemText(box, IDC_ABOUT_CREDIT), Narrow(credit));
                        });
    }
}

}  // namespace
}  // namespace halvane::test
