#pragma once

#include "com/control.h"

namespace halvane {

/// A control whose contents may be larger than its window, with scroll bars that appear when they are.
class COleScrollControl : public Control {
public:
    /// In pixels. A page is a tenth of the total, and a line a tenth of a page.
    void SetScrollSizes(Size total);
    Point GetScrollPosition() const;
    /// Limited to the range.
    void ScrollToPosition(Point position);
    /// Moves the thumbs alone, for a caller that repaints everything.
    void SetBarPositions(Point position);

protected:
    using Control::Control;

    /// Whether scrolling may move the window's contents, in place of repainting them all.
    virtual bool CanBlitScroll() = 0;
    /// The user has scrolled; the window is yet to follow.
    virtual void OnScrolled(Point position) = 0;

    LRESULT OnMessage(const WindowMessage& message) override;

private:
    void UpdateBars();
    void OnScrollRequest(const WindowMessage& message);
    /// Both say whether the position has changed.
    bool DoMouseWheel(int delta);
    bool FollowUser(Point wanted);

    Size total_;
    bool isUpdatingBars_ = false;
};

}  // namespace halvane
