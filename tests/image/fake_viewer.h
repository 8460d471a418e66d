/*
 * Plays the viewer's part for a DicomImages collection, so that a test can drive the collection
 * without a window. The test sets the public fields, the private overrides answer the collection
 * from them, and requests to scroll, paint or fire an event are added to calls as text. TakeCalls
 * hands over what has gathered and starts afresh. The object is the collection's host from its
 * constructor to its destructor.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/dicom_images.h"

namespace halvane::test {

/// A viewer with one row of cells, which notes what it is asked to do.
class FakeViewer : public ImageHost {
public:
    FakeViewer() { images->SetHost(this); }
    virtual ~FakeViewer() { images->SetHost(nullptr); }

    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    const CDispPtr<DicomImages> images = Make<DicomImages>();
    Rect display{0, 0, 200, 100};
    int cells = 1;
    int spacing = 0;
    long currentIndex = 0;
    bool autoDisplay = false;
    OleColour backColour;
    CSimplePalettePtr calibration;
    std::optional<Point> scrollPosition;
    bool hasScrollRange = true;
    HWND ownWindow = nullptr;
    /// Handles the next event, and that alone.
    std::function<void()> onEvent;
    std::vector<std::string> calls;

private:
    Rect GetDisplayRect() const override { return display; }
    long GetCurrentIndex() const override { return currentIndex; }
    int GetCellCount() const override { return cells; }
    // Division drops the remainder, so three cells in a width of 200 are 66 wide and leave 2
    // pixels over at the right. The spacing isn't taken off, and cells must not be zero.
    Rect GetCellRect(int cell) const override {
        const int width = display.Width() / cells;
        return Rect::At({display.left + cell * width, display.top}, {width, display.Height()});
    }
    int GetCellSpacing() const override { return spacing; }
    PointF GetPixelSize() override { return {0.3F, 0.3F}; }
    OleColour GetBackColour() const override { return backColour; }
    const CSimplePalettePtr& GetCalibration() const override { return calibration; }

    std::optional<Point> GetScrollPosition() const override { return scrollPosition; }
    void ScrollTo(Point to) override { calls.push_back(Format("scroll %i,%i", to.x, to.y)); }
    void RescaleAndScrollTo(Point to) override { calls.push_back(Format("rescale %i,%i", to.x, to.y)); }
    void RemoveScrollRange() override { hasScrollRange = false; }

    void Invalidate(const Rect& area) override {
        calls.push_back(Format("invalidate %i,%i %i,%i", area.left, area.top, area.right, area.bottom));
    }
    void RefreshDisplay(bool dataChanged) override { Fire(dataChanged ? "refresh data" : "refresh"); }
    void FireOnDisplayChanged() override { Fire("changed"); }
    void FireOnFrameChanging(long position, long frame) override { Fire(Format("image %i frame %i", position, frame)); }
    HWND GetWindow() const override { return ownWindow; }

    bool IsAutoDisplay() const override { return autoDisplay; }
    // Later calls of GetCurrentIndex see the new index, unlike ScrollTo, which leaves
    // scrollPosition as it was.
    void ShowFrom(long index) override {
        currentIndex = index;
        calls.push_back(Format("show %i", index));
    }
    void Redraw() override { calls.emplace_back("redraw"); }

    // The handler is taken out before it runs, so an event that it causes itself is noted without
    // calling it again, and it may set a new handler for the next one.
    void Fire(const std::string& event) {
        calls.push_back(event);
        if (const std::function<void()> handler = std::exchange(onEvent, nullptr)) {
            handler();
        }
    }
};

}  // namespace halvane::test
