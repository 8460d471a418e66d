#include "viewer/dicom_viewer.h"

#include <iostream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/control_host.h"
#include "support/event_sink.h"
#include "support/network.h"
#include "support/resource_use.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr COLORREF Blue = RGB(0, 0, 255);

SmartPtr<CMessage> FlatImage(std::uint16_t side, std::uint8_t grey) {
    SmartPtr<CMessage> message = WithPixels(Described({side, side, 1, 8}), Bytes(side * side, grey));
    message->AddUS(tag::BitsStored, 8);
    message->AddUS(tag::HighBit, 7);
    return message;
}

/// A viewer of the built module, 200 x 100, whose events are noted.
class Viewer : public testing::Test {
protected:
    Viewer() {
        viewer.Put("BackColour", static_cast<long>(Blue));
        PumpMessages();
        for (const char* name : {"OnDataChanged", "OnDisplayChanged", "DrawStart", "DrawEnd2", "DrawEnd"}) {
            events.On(name, [this, name](IncomingCall&) { fired.emplace_back(name); });
        }
    }

    /// An image that is shown in one grey.
    Value Add(std::uint8_t grey = 0, std::uint16_t side = 10) {
        const Bytes file = Encoded(*FlatImage(side, grey), uid::ExplicitVRLittleEndian);
        Value image = images.Call("ReadArray", MakeArray<std::uint8_t>(file));
        image.Put("Level", 128);
        image.Put("Width", 256);
        fired.clear();
        return image;
    }

    std::vector<std::string> TakeFired() { return std::exchange(fired, {}); }
    bool HasScrollBars() const { return GetWindowLongW(host.Window(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); }

    std::vector<std::string> fired;
    ControlHost host{Create("DicomViewer"), {200, 100}};
    const Value& viewer = host.control;
    const Value images = viewer.Get("Images");
    EventSink events{viewer};
};

TEST(CellGrid, CellsShareTheirEdgesAndFillTheArea) {
    const CellGrid grid{{100, 51}, 2, 3};
    EXPECT_EQ(grid.CellRect(0), (Rect{0, 0, 33, 25}));
    EXPECT_EQ(grid.CellRect(4), (Rect{33, 25, 66, 51}));
    EXPECT_EQ(grid.CellRect(5), (Rect{66, 25, 100, 51}));
    EXPECT_EQ(grid.CellAt({99, 50}), 5);
    EXPECT_EQ(CellGrid{}.CellAt({0, 0}), std::nullopt);
}

TEST_F(Viewer, PointsLeadToImagesAndTheirPixels) {
    viewer.Put("MultiRows", 2);
    viewer.Put("MultiColumns", 2);
    viewer.Put("CellSpacing", 5);
    Add();
    const Value second = Add();
    Add();
    second.Put("StretchToFit", false);
    second.Put("Zoom", 4);

    for (const auto& [x, y, index] :
         {std::array{0, 0, 1}, {100, 49, 2}, {99, 50, 3}, {100, 50, 0}, {200, 0, 0}, {0, -1, 0}}) {
        EXPECT_EQ(viewer.Get("ImageIndex", x, y).Long(), index) << x << ", " << y;
    }
    EXPECT_EQ(viewer.Call("ImageXPosition", 105 + 12, 5 + 28).Long(), 3);
    EXPECT_EQ(viewer.Call("ImageYPosition", 105 + 12, 5 + 28).Long(), 7);
    EXPECT_EQ(viewer.Call("ImageXPosition", 150, 75).Long(), 0);
}

TEST_F(Viewer, CurrentIndexStaysWithinTheImages) {
    EXPECT_EQ(ErrorOf([&] { viewer.Put("CurrentIndex", 5); }), Error::CurrentIndexOutOfRange);
    EXPECT_EQ(viewer.Get("CurrentIndex").Long(), 1);
    EXPECT_EQ(viewer.Get("CurrentImage").Object(), nullptr);

    Add();
    const Value last = Add();
    viewer.Put("CurrentIndex", 0);
    EXPECT_EQ(host.Capture().At(100, 50), Blue);
    EXPECT_EQ(ErrorOf([&] { viewer.Put("CurrentIndex", -1); }), Error::CurrentIndexOutOfRange);
    EXPECT_EQ(viewer.Get("CurrentImage").Object(), last.Object());
    EXPECT_EQ(host.Capture().At(100, 50), RGB(0, 0, 0));

    images.Call("MakeMultiFrame", true);
    EXPECT_EQ(viewer.Get("CurrentIndex").Long(), 0);
}

TEST_F(Viewer, ChangesFireTheirEventsWithoutNesting) {
    images.Call("AddNew");
    EXPECT_THAT(TakeFired(), ElementsAre("OnDataChanged", "OnDisplayChanged"));
    viewer.Put("MultiRows", 1);
    viewer.Put("UseMouseWheel", true);
    images.Call("Move", 1, 1);
    EXPECT_THAT(TakeFired(), IsEmpty());
    viewer.Put("CellSpacing", 0);
    EXPECT_THAT(TakeFired(), ElementsAre("OnDisplayChanged"));

    events.On("OnDataChanged", [&](IncomingCall&) {
        fired.emplace_back("OnDataChanged");
        viewer.Put("CurrentIndex", 1);
    });
    viewer.Put("CurrentIndex", 1);
    EXPECT_THAT(TakeFired(), ElementsAre("OnDataChanged", "OnDisplayChanged", "OnDisplayChanged"));
}

TEST_F(Viewer, APaintShowsWhatTheHostDrawsAndSurvivesWhatItRemoves) {
    Add();
    viewer.Put("CellSpacing", 25);
    fired.clear();
    viewer.Call("Refresh");
    EXPECT_THAT(TakeFired(), ElementsAre("DrawStart", "DrawEnd2", "DrawEnd"));
    EXPECT_EQ(viewer.Get("CellSpacing").Long(), 0);

    events.On("DrawEnd2", [&](IncomingCall& call) {
        SetPixel(static_cast<HDC>(LongToHandle(call[0].Long())), 100, 50, RGB(255, 0, 0));
        if (images.Get("Count").Long() > 0) {
            images.Call("Clear");
        }
    });
    viewer.Call("Refresh");
    const Pixels shown = host.Capture();
    EXPECT_EQ(shown.At(100, 50), RGB(255, 0, 0));
    EXPECT_EQ(shown.At(101, 50), Blue);
}

TEST_F(Viewer, ScrollBarsAndTheImageFollowEachOther) {
    const Value image = Add(0, 512);
    EXPECT_FALSE(HasScrollBars());
    image.Put("StretchToFit", false);
    ASSERT_TRUE(HasScrollBars());

    image.Put("ScrollX", 40);
    EXPECT_EQ(GetScrollPos(host.Window(), SB_HORZ), 40);
    image.Put("ScrollX", 9999);
    EXPECT_EQ(image.Get("ScrollX").Long(), GetScrollPos(host.Window(), SB_HORZ));
    host.Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(image.Get("ScrollY").Long(), 51);

    std::vector<long> wheel;
    events.On("MouseWheel", [&](IncomingCall& call) {
        wheel = {call[0].Long(), call[1].Long(), call[2].Long(), call[3].Long()};
    });
    viewer.Put("UseMouseWheel", true);
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, -120), MAKELPARAM(-3, 4));
    EXPECT_THAT(wheel, ElementsAre(MK_LBUTTON, -120, -3, 4));
    EXPECT_EQ(image.Get("ScrollY").Long(), 51);

    viewer.Put("MultiRows", 2);
    EXPECT_FALSE(HasScrollBars());
}

TEST_F(Viewer, AnErrorTextTakesTheScrollBarsAwayAndPaintingEnds) {
    const Value image = Add(0, 512);
    image.Put("StretchToFit", false);
    image.Get("Attributes").Call("Add", 0x28, 0x100, 13);
    image.Call("PixelsModified");
    EXPECT_EQ(host.Capture().At(199, 99), RGB(255, 255, 255));
    EXPECT_FALSE(HasScrollBars());
}

TEST_F(Viewer, TheCalibrationCurveIsAppliedAndReadBack) {
    Add(0);
    EXPECT_EQ(host.Capture().At(100, 50), RGB(0, 0, 0));
    const std::vector<long> inverse{65535, 0};
    viewer.Put("CalibrationCurve", MakeArray<long>(inverse));
    EXPECT_EQ(viewer.Get("CalibrationCurve").Array<long>(), inverse);
    EXPECT_EQ(host.Capture().At(100, 50), RGB(255, 255, 255));

    viewer.Put("CalibrationCurve", viewer.Get("CalibrationCurve"));
    EXPECT_EQ(viewer.Get("CalibrationCurve").Array<long>(), inverse);
    viewer.Put("CalibrationCurve", Variant());
    EXPECT_TRUE(viewer.Get("CalibrationCurve").IsEmpty());
}

TEST_F(Viewer, SenselessPropertiesAreCorrected) {
    viewer.Put("MultiColumns", -4);
    EXPECT_EQ(viewer.Get("MultiColumns").Long(), 1);
    viewer.Put("PixelSizeX", 3.0);
    viewer.Put("PixelSizeY", 0.2);
    Add();
    EXPECT_FLOAT_EQ(viewer.Get("PixelSizeX").As<float>(), 0.3F);
    EXPECT_FLOAT_EQ(viewer.Get("PixelSizeY").As<float>(), 0.3F);
}

TEST_F(Viewer, StoredPropertiesComeBackInAnotherViewer) {
    const std::pair<const char*, double> values[] = {
        {"AutoDisplay", 0},  {"MultiColumns", 3},  {"MultiRows", 2},      {"DefaultStatus", 0xA700},
        {"DefaultAdd", 0},   {"AsyncReceive", -1}, {"UseScrollBars", 0},  {"PixelSizeY", 0.25},
        {"PixelSizeX", 0.5}, {"CellSpacing", 7},   {"UseMouseWheel", -1}, {"BackColorAsLong", 0x123456},
    };
    for (const auto& [name, value] : values) {
        viewer.Put(name, value);
    }
    const ControlHost other(Create("DicomViewer"), {50, 50}, SaveToStream(viewer).Get());
    for (const auto& [name, value] : values) {
        EXPECT_EQ(other.control.Get(name).Double(), value) << name;
    }
}

TEST_F(Viewer, NewKnowsTheClassesButNotTheViewerItself) {
    EXPECT_EQ(viewer.Call("New", "dicomimages").Get("ObjectType").Text(), "DicomImages");
    for (const char* name : {"DicomImage ", "DicomViewer", "DicomServer"}) {
        EXPECT_EQ(ErrorOf([&] { viewer.Call("New", name); }), Error::InvalidNewType) << name;
    }
    DISPPARAMS none{};
    EXPECT_EQ(Query<IDispatch>(viewer.Object())
                  ->Invoke(801, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(Viewer, TheHostDecidesWhichReceivedImagesAreAdded) {
    const long port = FreePort();
    ASSERT_TRUE(viewer.Call("Listen", port).Bool());
    const Value image = Create("DicomImages").Call("ReadFile", SampleFile("CT_small.dcm").wstring());
    long completed = 0;
    events.On("ActionComplete", [&](IncomingCall&) { ++completed; });
    const Value connection = viewer.Call("New", "DicomConnection");
    const auto send = [&] {
        const long before = completed;
        connection.Call("SendImages", image);
        ASSERT_TRUE(PumpUntil([&] { return completed > before; }));
    };
    connection.Put("Mode", 0);
    connection.Call("SetDestination", Loopback, port, "USER", "VIEWER");
    ASSERT_TRUE(PumpUntil([&] { return completed > 0; }));

    send();
    EXPECT_EQ(images.Get("Count").Long(), 1);
    viewer.Put("DefaultAdd", false);
    send();
    EXPECT_EQ(images.Get("Count").Long(), 1);
    events.On("ImageReceived", [](IncomingCall& call) { call.Set(2, true); });
    send();
    EXPECT_EQ(viewer.Get("CurrentIndex").Long(), 2);
}

TEST_F(Viewer, APaletteChangeReachesItThroughItsHiddenWindow) {
    const HWND hidden = FindWindowW(L"STATIC", L"Halvane Notification Sink");
    SendMessageW(hidden, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(host.Window()), 0);
    EXPECT_FALSE(GetUpdateRect(host.Window(), nullptr, FALSE));
    SendMessageW(hidden, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
    EXPECT_TRUE(GetUpdateRect(host.Window(), nullptr, FALSE));
}

TEST(StandAloneViewer, AnImageFromAnotherThreadIsAnnouncedOnItsOwn) {
    const OwnedWindow parent = TopWindow({300, 300});
    const CDispPtr<DicomViewer> viewer = DicomViewer::CreateInWindow(parent.get());
    const auto sink = Make<FakeObject>(DicomViewer::Class().EventsId());
    std::vector<DWORD> threads;
    constexpr DISPID OnDataChanged = 3;
    sink->On(OnDataChanged, [&](IncomingCall&) { threads.push_back(GetCurrentThreadId()); });
    CInterfacePtr<IConnectionPoint> point;
    DWORD cookie = 0;
    Check(viewer->Events().FindConnectionPoint(DicomViewer::Class().EventsId(), point.Receive()));
    Check(point->Advise(sink.Get(), &cookie));

    std::thread([&] { viewer->Images()->AddMessage(FlatImage(10, 0)); }).join();
    EXPECT_EQ(viewer->GetCurrentIndex(), 1);
    PumpMessages();
    EXPECT_THAT(threads, ElementsAre(GetCurrentThreadId()));
}

struct ResourceUse {
    int gdiObjects = CountGdiObjects();
    int handles = CountKernelHandles();
    std::int64_t heap = static_cast<std::int64_t>(HeapBytes());
};

TEST(StandAloneViewer, ManyThatShowAnImageLeaveMemoryHandlesAndGdiObjectsFlat) {
    const OwnedWindow parent = TopWindow({300, 300});
    const Bytes file = Encoded(*FlatImage(50, 100), uid::ExplicitVRLittleEndian);
    const Variant array = MakeArray<std::uint8_t>(file);
    const auto create = reinterpret_cast<IDispatch*(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "CreateViewer")));
    const auto showAndDestroy = [&](int viewers) {
        for (int i = 0; i < viewers; ++i) {
            const Value viewer = Variant(CInterfacePtr<IDispatch>::Adopt(create(parent.get())));
            viewer.Get("Images").Call("ReadArray", array);
            PumpMessages();
        }
        PumpMessages();
    };
    constexpr int Viewers = 200;
    // Through GDI nothing of a viewer stays: a leak of the smallest block in each one exceeds the slack. Through
    // DirectDraw each viewer makes a device on its monitor, which it looks for among all devices; Wine 8 keeps some
    // 200 bytes of the two once they are given back (a host that makes the same calls alone grows as much), Windows
    // nothing. There the bound catches only what is larger, such as a surface or an image.
    const struct {
        int directDraw;
        std::int64_t heapSlack;
    } paths[] = {{0, 2048}, {1, Viewers * 1024}};

    for (const auto& [directDraw, heapSlack] : paths) {
        SCOPED_TRACE(directDraw ? "through DirectDraw" : "through GDI");
        const ScopedSetting setting("DirectDraw", directDraw, 1);
        showAndDestroy(20);
        ResourceUse before;
        // A leak grows in every try; a rise that happens once, such as a thread that the system's pool adds on a busy
        // machine, is gone from the second.
        constexpr int Tries = 2;
        for (int trial = 1; trial <= Tries; ++trial) {
            showAndDestroy(Viewers);
            const ResourceUse after;
            std::cout << "After " << Viewers << " viewers: " << after.heap - before.heap << " bytes more in heaps\n";
            if (after.gdiObjects <= before.gdiObjects && after.handles <= before.handles &&
                after.heap <= before.heap + heapSlack) {
                break;
            }
            EXPECT_LT(trial, Tries) << "Memory, handles or GDI objects grew in each of " << Tries << " tries";
            before = after;
        }
    }
}

TEST(StandAloneViewer, ItsWindowGoesWithItAndItsImagesStay) {
    const OwnedWindow parent = TopWindow({300, 300});
    const auto create = reinterpret_cast<IDispatch*(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "CreateViewer")));
    Value viewer = Variant(CInterfacePtr<IDispatch>::Adopt(create(parent.get())));
    EXPECT_EQ(viewer.Get("hWnd").Long(), HandleToLong(GetDlgItem(parent.get(), 99)));

    const Value images = viewer.Get("Images");
    viewer = {};
    EXPECT_EQ(GetDlgItem(parent.get(), 99), nullptr);
    images.Call("AddNew").Put("Zoom", 2);
}

}  // namespace
}  // namespace halvane::test
