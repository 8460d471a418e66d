/*
 * Checks drawing through DirectDraw at two levels: CDirectDraw and CSurface alone on a bare
 * window, then a whole viewer control in a host window. The lower tests go from Check to
 * MakeBuffer to a surface that reaches the window at End, and read the result back with a capture.
 * The upper tests switch the viewer between DirectDraw and GDI and take the GDI picture as the
 * reference.
 */
#include "viewer/direct_draw.h"

#include <gmock/gmock.h>

#include "image/fake_viewer.h"
#include "platform/gdi.h"
#include "platform/window_dc.h"
#include "support/control_host.h"
#include "support/event_sink.h"
#include "support/folders.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::Contains;
using testing::Not;

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Green = RGB(0, 255, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);

class DirectDraw : public testing::Test {
protected:
    DirectDraw() {
        SetWindowPos(window.get(), nullptr, 70, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessages();
    }

    CSurface Surface(const Rect& area) {
        directDraw.Check(window.get());
        return {dc.Get(), area, viewer, directDraw.MakeBuffer(dc.Get(), area, nullptr)};
    }

    FakeViewer viewer;
    const OwnedWindow window = TopWindow(viewer.display.Extent());
    const WindowDC dc{window.get()};
    CDirectDraw directDraw;
    LogListener log{LogLevel::DirectDraw};
};

TEST_F(DirectDraw, IsTriedOnceUntilTheWindowMoves) {
    const auto made = Contains("(0) Direct Draw Succesfully Tested - will be used");
    directDraw.Check(window.get());
    EXPECT_THAT(log.Lines(), made);
    directDraw.Check(window.get());
    // Passes only if Lines hands over just what was logged since the last call; the second Check
    // on an unmoved window must add no such line.
    EXPECT_THAT(log.Lines(), Not(made));
    EXPECT_TRUE(directDraw.IsInUse());

    SetWindowPos(window.get(), nullptr, 71, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    directDraw.Check(window.get());
    EXPECT_THAT(log.Lines(), made);
}

TEST_F(DirectDraw, GdiAndPixelsAlternateUnderOneClipAndShowOnlyAtTheEnd) {
    FillSolid(dc.Get(), viewer.display, 0);
    const Rect area{20, 10, 120, 90};
    CSurface surface = Surface(area);
    surface.FillRect(Blue, area);
    surface.SetClipRect({30, 20, 40, 30});
    const Canvas canvas = surface.GetCanvas().value();
    // The bytes go in as blue, green, red, so this pixel turns Red. It lies outside the clip of
    // (30, 20) to (40, 30), which binds FillRect but not writes through the canvas.
    std::ranges::copy(std::array<std::uint8_t, 3>{0, 0, 255}, canvas.At({100, 70}));
    surface.FillRect(Green, area);
    EXPECT_EQ(CaptureWindow(window.get()).At(20, 10), 0);
    surface.End();

    const Pixels shown = CaptureWindow(window.get());
    // Right and bottom edges are exclusive: (119, 89) is still blue, (120, 89) keeps the black
    // background, and (40, 29) just misses the clip.
    for (const auto& [at, colour] : {std::pair{Point{19, 10}, COLORREF{0}},
                                     {{20, 10}, Blue},
                                     {{119, 89}, Blue},
                                     {{120, 89}, 0},
                                     {{30, 20}, Green},
                                     {{40, 29}, Blue},
                                     {{100, 70}, Red}}) {
        EXPECT_EQ(shown.At(at.x, at.y), colour) << at.x << ", " << at.y;
    }
}

TEST_F(DirectDraw, ABufferThatCannotBeHadIsANumberedError) {
    constexpr long BothSystemAndVideoMemory = 0x4800;
    // A surface cannot be in both memories at once, so the creation must fail; the override has to
    // stand before Surface asks for its buffer.
    const ScopedSetting capabilities("dwcaps", BothSystemAndVideoMemory, 0);
    EXPECT_EQ(ErrorOf([&] { Surface(viewer.display); }), Error::DirectDrawSurfaceCreation);
}

class DirectDrawViewer : public testing::Test {
protected:
    DirectDrawViewer() { viewer.Get("Images").Call("ReadFile", SampleFile("CT_small.dcm").wstring()); }

    void UseDirectDraw(bool use) {
        setting.reset();
        setting.emplace("DirectDraw", use ? 1 : 0, 1);
        host.Send(WM_DISPLAYCHANGE);
        EXPECT_EQ(viewer.Get("IsUsingDirectDraw").Bool(), use);
    }

    const ControlHost host{Create("DicomViewer"), {200, 150}};
    const Value& viewer = host.control;
    std::optional<ScopedSetting> setting;
};

TEST_F(DirectDrawViewer, ShowsWhatGdiShowsWithAndWithoutACalibrationCurve) {
    const auto throughBoth = [&] {
        UseDirectDraw(false);
        Pixels gdi = host.Capture();
        // Red wipes out the GDI picture, so that the comparison cannot pass on pixels left over
        // from it.
        FillSolid(WindowDC(host.Window()).Get(), Rect::Of(gdi.size), Red);
        UseDirectDraw(true);
        EXPECT_TRUE(host.Capture() == gdi);
        return gdi;
    };
    const Pixels plain = throughBoth();

    std::vector<long> inverse;
    // 65535 is 255 times 257, so this makes 256 entries from 65535 down to 0, and a grey of 55
    // should come out as 200.
    for (long output = 65535; output >= 0; output -= 257) {
        inverse.push_back(output);
    }
    viewer.Put("CalibrationCurve", MakeArray<long>(inverse, 0));
    const Pixels calibrated = throughBoth();
    for (int x = 30; x < 130; x += 10) {
        EXPECT_NEAR(GetGValue(calibrated.At(x, 70)), 255 - GetGValue(plain.At(x, 70)), 1) << x;
    }
}

TEST_F(DirectDrawViewer, SurvivesAResetFromWithinItsPaint) {
    const Pixels before = host.Capture();
    EventSink events(viewer);
    // DrawEnd2 fires while the viewer is still drawing, so WM_MOVE arrives nested in the paint.
    events.On("DrawEnd2", [&](IncomingCall&) { host.Send(WM_MOVE); });
    viewer.Call("Refresh");
    EXPECT_TRUE(host.Capture() == before);
}

}  // namespace
}  // namespace halvane::test
