/*
 * Checks what images ask of the viewer that shows them, and that a change repaints no more than it
 * must. The fixture is itself the FakeViewer, so tests set its cells, scroll position and event
 * handler directly. They then read the recorded calls through TakeCalls, which also empties the
 * record for the next step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "image/fake_viewer.h"
#include "pixel/images.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ImageInViewer : public testing::Test, public FakeViewer {
protected:
    /// Appends square images, and returns the first.
    Value Add(int count, int size = 10) {
        for (int i = 0; i < count; ++i) {
            images->AddMessage(Described({.columns = size, .rows = size}, 3));
        }
        calls.clear();
        return Image(1);
    }

    Value Image(long position) const { return Variant(CInterfacePtr<IDispatch>(images->Items().GetAt(position))); }
};

TEST_F(ImageInViewer, AChangeRepaintsNoMoreThanItTouches) {
    const Value image = Add(3);
    image.Put("Level", 5);
    EXPECT_THAT(TakeCalls(), ElementsAre("invalidate 49,0 149,100", "changed"));
    // With three frames, 5 wraps to 2. A frame change is reported with its image and frame in
    // place of "changed".
    image.Put("Frame", 5);
    EXPECT_THAT(TakeCalls(), ElementsAre("image 1 frame 2", "invalidate 49,0 149,100"));
    image.Put("FlipState", 1);
    EXPECT_THAT(TakeCalls(), ElementsAre("refresh", "changed"));
    image.Call("PixelsModified");
    EXPECT_THAT(TakeCalls(), ElementsAre("refresh data", "changed"));

    cells = 2;
    Image(2).Put("FlipState", 1);
    EXPECT_THAT(TakeCalls(), ElementsAre("invalidate 100,0 200,100", "changed"));

    // Nothing is recorded: the level is 5 already, image 3 is beyond the two cells, and
    // ShowUpdates holds back the last change until it is turned on again.
    image.Put("Level", 5);
    Image(3).Put("Level", 6);
    image.Put("ShowUpdates", false);
    image.Put("Level", 7);
    EXPECT_THAT(TakeCalls(), IsEmpty());
    image.Put("ShowUpdates", true);
    EXPECT_THAT(TakeCalls(), ElementsAre("invalidate 0,0 100,100"));
}

TEST_F(ImageInViewer, APlaceOfItsOwnShowsAnImageThatIsOffThePage) {
    Add(2);
    const Value image = Image(2);
    // Edges are thousandths of the 200 by 100 display, so 500 across is x = 100 and 100 down is y
    // = 10. The top alone does not yet make a place.
    image.Put("Top", 100);
    EXPECT_FALSE(images->Items().GetAt(2)->IsVisibleInViewer());
    image.Put("Left", 500);
    image.Put("Right", 750);
    image.Put("Bottom", 600);
    EXPECT_EQ(images->Items().GetAt(2)->GetCellRect(), (Rect{100, 10, 150, 60}));

    TakeCalls();
    // The first call comes from the move and covers the old place, 100 to 150, together with the
    // new one, 50 to 150.
    image.Put("Left", 250);
    image.Call("Refresh", false);
    EXPECT_THAT(TakeCalls(), ElementsAre("invalidate 50,10 150,60", "invalidate 50,10 150,60"));
    EXPECT_EQ(image.Get("OriginX").Long(), 50);
}

TEST_F(ImageInViewer, WithScrollBarsAZoomKeepsTheCentre) {
    const Value image = Add(1, 512);
    image.Put("StretchToFit", false);
    scrollPosition = Point{0, 0};
    TakeCalls();
    // The view's centre stays put: (0 + 100) * 2 - 100 = 100 and (0 + 50) * 2 - 50 = 50. At 0.125
    // the image is 64 wide, smaller than the view, and the position returns to 0.
    image.Put("Zoom", 2);
    image.Put("ScrollX", 30);
    image.Put("Zoom", 0.125);
    EXPECT_THAT(TakeCalls(), ElementsAre("rescale 100,50", "changed", "scroll 30,50", "rescale 0,0", "changed"));

    scrollPosition.reset();
    image.Put("Zoom", 1);
    const ScopedSetting limit("LimitScroll", 1, 0);
    image.Put("ScrollX", 1000);
    EXPECT_EQ(image.Get("ScrollX").Long(), 512 - 200);
}

TEST_F(ImageInViewer, TheCurrentIndexFollowsTheCollection) {
    cells = 4;
    Add(5);
    EXPECT_EQ(currentIndex, 1);
    autoDisplay = true;
    // Seven images in four cells: showing the newest makes 4 the first on the page.
    Add(2);
    EXPECT_EQ(currentIndex, 4);

    images->RemoveAt(1);
    EXPECT_THAT(TakeCalls(), ElementsAre("redraw")) << "the images behind it have moved to other cells";
    currentIndex = 6;
    images->RemoveAt(6);
    EXPECT_EQ(currentIndex, 5);
    images->Clear();
    EXPECT_EQ(currentIndex, 0);
}

TEST_F(ImageInViewer, AnEventHandlerMayEmptyTheCollection) {
    const std::function<void(const Value&)> actions[] = {
        [](const Value& image) { image.Put("Frame", 2); },
        [](const Value& image) { image.Put("StretchToFit", false); },
        [this](const Value&) { images->RemoveAt(1); },
        [this](const Value&) { images->Clear(); },
    };
    for (const auto& action : actions) {
        const Value image = Add(2);
        // The handler empties the collection while the action is still running, so the action must
        // not rely on its image staying in the viewer. Afterwards the image is alive, but its
        // changes no longer reach the viewer.
        onEvent = [this] { images->Clear(); };
        action(image);
        EXPECT_EQ(images->Items().GetSize(), 0);

        TakeCalls();
        image.Put("Level", 1);
        EXPECT_THAT(TakeCalls(), IsEmpty());
    }
}

}  // namespace
}  // namespace halvane::test
