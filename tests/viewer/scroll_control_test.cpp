/*
 * Exercises COleScrollControl through a small control whose drawing and scrolling can be observed.
 * The tests send window messages or call the sheet directly, then look at its position, the scroll
 * bars in the window style, the area it last painted or the captured picture. The fixture begins
 * with contents of 1000 x 800 in a window of 300 x 200.
 */
#include "viewer/scroll_control.h"

#include <gtest/gtest.h>

#include "com/dispatch_table.h"
#include "platform/gdi.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

constexpr COLORREF Ink = RGB(255, 0, 0);
constexpr COLORREF Paper = RGB(0, 0, 255);

/// A sheet with a square at (100, 100).
class Sheet final : public COleScrollControl {
public:
    Sheet() : COleScrollControl(Class(), Kind()) {}
    // The window goes while Sheet is still whole; in the base destructor, messages would no longer
    // reach the overrides here.
    ~Sheet() override { DestroyControlWindow(); }

    bool canBlit = true;
    std::vector<Point> scrolls;
    Rect painted;

private:
    static const ClassDescription& Class() {
        static const ClassDescription description{
            "Sheet", ClassNumber{200}, "", {AddressProperty()}, std::vector<EventDescription>{}};
        return description;
    }
    static const ControlDescription& Kind() {
        static const ControlDescription description{"Sheet", 0, 0, false, 1};
        return description;
    }

    bool CanBlitScroll() override { return canBlit; }
    void OnScrolled(Point position) override { scrolls.push_back(position); }
    void DoPropExchange(PropertyExchange&) override {}
    void OnDraw(const DrawRequest& request) override {
        painted = request.invalid;
        FillSolid(request.dc, request.invalid, Paper);
        // The sheet moves against the position: at (0, 80) the square is drawn at (100, 20).
        FillSolid(request.dc, Rect::At(Point{100, 100} - GetScrollPosition(), {10, 10}), Ink);
    }
};

class Scrolling : public testing::Test {
protected:
    Scrolling() { sheet->SetScrollSizes({1000, 800}); }

    LONG Bars() const { return GetWindowLongW(host.Window(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); }

    Point After(UINT message, WPARAM wParam) const {
        host.Send(message, wParam);
        return sheet->GetScrollPosition();
    }

    const CDispPtr<Sheet> sheet = Make<Sheet>();
    const ControlHost host{Variant(CInterfacePtr<IDispatch>(sheet)), {300, 200}};
};

TEST_F(Scrolling, BarsAppearWhenNeededAndReachTheLastPixel) {
    constexpr LONG Both = WS_HSCROLL | WS_VSCROLL;
    // A size equal to the window's needs no bar, one pixel more does. 301 x 195 needs both,
    // because the horizontal bar takes height that the 195 rows need; 295 x 201 is the same the
    // other way round.
    const std::pair<Size, LONG> cases[] = {
        {{1000, 800}, Both}, {{300, 200}, 0}, {{301, 100}, WS_HSCROLL},    {{100, 201}, WS_VSCROLL}, {{301, 195}, Both},
        {{295, 201}, Both},  {{1, 1}, 0},     {{200000, 100}, WS_HSCROLL},
    };
    for (const auto& [total, bars] : cases) {
        SCOPED_TRACE(testing::Message() << total.width << " x " << total.height);
        sheet->SetScrollSizes(total);
        EXPECT_EQ(Bars(), bars);
        sheet->ScrollToPosition({INT_MAX, INT_MAX});
        EXPECT_EQ(sheet->GetScrollPosition().x, std::max(total.width - sheet->DisplayRect().Width(), 0));
        EXPECT_EQ(sheet->GetScrollPosition().y, std::max(total.height - sheet->DisplayRect().Height(), 0));
    }
    // Moves made by calls, not by messages, are not reported to OnScrolled.
    EXPECT_TRUE(sheet->scrolls.empty());
}

TEST_F(Scrolling, AGrowingWindowPullsThePositionBack) {
    sheet->SetScrollSizes({400, 300});
    sheet->ScrollToPosition({100, 100});
    host.Resize({350, 250});
    EXPECT_EQ(sheet->GetScrollPosition().x, 400 - sheet->DisplayRect().Width());
    host.Resize({400, 300});
    EXPECT_EQ(Bars(), 0);
    EXPECT_EQ(host.Capture().At(100, 100), Ink);
}

TEST_F(Scrolling, BarsAndWheelMoveByLinesAndPages) {
    EXPECT_EQ(After(WM_HSCROLL, SB_PAGEDOWN), (Point{100, 0}));
    EXPECT_EQ(After(WM_HSCROLL, SB_LINEUP), (Point{90, 0}));
    EXPECT_EQ(After(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 300)), (Point{90, 300}));
    // A notch is 24 pixels and a third of one is 8; ten notches down would be 240 but stop at the
    // page of 80, giving 348. With Ctrl held the wheel does not scroll.
    EXPECT_EQ(After(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)), (Point{90, 276}));
    EXPECT_EQ(After(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 3)), (Point{90, 268})) << "a finely stepped wheel";
    EXPECT_EQ(After(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-10 * WHEEL_DELTA))), (Point{90, 348})) << "at most a page";
    EXPECT_EQ(After(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA)), (Point{90, 348}));
    EXPECT_EQ(After(WM_VSCROLL, SB_BOTTOM).y, 800 - sheet->DisplayRect().Height());
    EXPECT_EQ(After(WM_VSCROLL, SB_TOP), (Point{90, 0}));

    sheet->scrolls.clear();
    // Already at the top, so nothing moves and nothing is reported. Once the contents are only 10
    // high there is nothing to scroll downwards, and the wheel moves sideways instead, from 90 to
    // 120.
    host.Send(WM_VSCROLL, SB_PAGEUP);
    sheet->SetScrollSizes({1000, 10});
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)));
    EXPECT_EQ(sheet->scrolls, (std::vector<Point>{{120, 0}}));
}

TEST_F(Scrolling, MovingTheContentsGivesThePictureThatRepaintingGives) {
    // The first full paint has to be over, or it could hide that the scroll repaints only the 80
    // rows it uncovers.
    PumpMessages();
    host.Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(sheet->painted.Height(), 80);
    const Pixels moved = CaptureWindow(host.Window());
    EXPECT_EQ(moved.At(100, 20), Ink);

    sheet->canBlit = false;
    // Up and down again ends at the same position, so the full repaint must match the moved
    // picture.
    host.Send(WM_VSCROLL, SB_PAGEUP);
    host.Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(sheet->painted, sheet->DisplayRect());
    EXPECT_TRUE(CaptureWindow(host.Window()) == moved);
}

}  // namespace
}  // namespace halvane::test
