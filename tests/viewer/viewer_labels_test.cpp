/*
 * Checks where a viewer's labels are painted, hit and clipped. The labels are opaque red blocks,
 * so a captured pixel tells whether one was drawn there, and their `Text` tells which one was hit.
 * The first fixture hosts the viewer as a control; the second puts it in a plain host window with
 * room around it, where anything drawn past its edge shows.
 */
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "image/labels/label.h"
#include "image/stage_image.h"
#include "platform/format.h"
#include "support/control_host.h"
#include "support/parent_dc.h"

namespace halvane::test {
namespace {

constexpr COLORREF Red = RGB(255, 0, 0);

/// A solid red rectangle.
Value RedBlock(const Value& viewer, const char* name, const Rect& box) {
    Value label = viewer.Call("New", "DicomLabel");
    label.Put("Text", name);
    label.Put("LabelType", static_cast<short>(LabelType::Rectangle));
    label.Put("Left", box.left);
    label.Put("Top", box.top);
    label.Put("Width", box.Width());
    label.Put("Height", box.Height());
    // With a filled background a capture finds `Red` inside the box too, not just on its outline.
    label.Put("Transparent", false);
    label.Put("BackColour", static_cast<long>(Red));
    return label;
}

Value AddImageTo(const Value& viewer) {
    const StageImage image({.columns = 50, .rows = 50}, Numbers(50 * 50));
    // The image goes the way of a file: it is encoded to bytes and read by `ReadArray`, which
    // returns the new image.
    const Bytes file = Encoded(*image.message, uid::ExplicitVRLittleEndian);
    return viewer.Get("Images").Call("ReadArray", MakeArray<std::uint8_t>(file));
}

class ViewerLabels : public testing::Test {
protected:
    Value Block(const char* name, const Rect& box) const { return RedBlock(viewer, name, box); }
    Value AddImage() const { return AddImageTo(viewer); }

    // Joins the names of the labels hit, in the order in which the viewer gives them, so a
    // comparison checks the order too. No hit gives an empty string.
    std::string Hits(Point at, bool ofViewer = true, bool ofCell = true, bool ofImage = true) const {
        std::string names;
        for (const Value& label : viewer.Call("LabelHits", at.x, at.y, ofViewer, ofCell, ofImage).Items()) {
            names += label.Get("Text").Text();
        }
        return names;
    }

    ControlHost host{Create("DicomViewer"), {200, 100}};
    const Value& viewer = host.control;
};

TEST_F(ViewerLabels, KeptLabelsArePaintedAndOthersLastUntilTheNextPaint) {
    AddImage();
    viewer.Get("Labels").Call("Add", Block("kept", {10, 10, 30, 30}));
    viewer.Call("Refresh");
    // The paint that `Refresh` asks for has to be over before `DrawLabel`, or it would come later
    // and wipe the passing label away.
    PumpMessages();
    viewer.Call("DrawLabel", Block("passing", {60, 60, 80, 80}));
    EXPECT_EQ(host.Capture().At(70, 70), Red);

    viewer.Call("Refresh");
    EXPECT_EQ(host.Capture().At(20, 20), Red);
    EXPECT_NE(host.Capture().At(70, 70), Red);
    EXPECT_EQ(ErrorOf([&] { viewer.Call("DrawLabel", viewer.Get("Labels")); }), Error::InvalidObjectType);
}

TEST_F(ViewerLabels, HitsAreFoundInEachLabelsOwnCoordinates) {
    viewer.Put("MultiColumns", 2);
    viewer.Put("CellSpacing", 5);
    AddImage();
    const Value image = AddImage();
    image.Put("RotateState", 1);
    for (const bool tied : {true, false}) {
        const Value label = Block(tied ? "t" : "c", {150, 20, 180, 40});
        label.Put("ImageTied", tied);
        label.Call("Rescale", image);
        image.Get("Labels").Call("Add", label);
    }
    // These are thousandths of the viewer, which is 200 by 100 pixels: 750 becomes 150, 900
    // becomes 180, and 200 to 400 become 20 to 40. The block so covers the same pixels as the two
    // on the image.
    const Value scaled = Block("v", {750, 200, 900, 400});
    scaled.Put("ScaleWithCell", true);
    viewer.Get("Labels").Call("Add", scaled);

    // The viewer's label comes first, then the cell's, then the image's, although "t" was added
    // before "c".
    EXPECT_EQ(Hits({151, 21}), "vct");
    EXPECT_EQ(Hits({179, 39}, false, true, false), "c");
    EXPECT_EQ(Hits({179, 39}, false, false, true), "t");
    // These points lie left of the blocks, below them, and in the first cell, whose image has no
    // labels.
    EXPECT_EQ(Hits({140, 30}) + Hits({160, 50}) + Hits({60, 30}), "");

    // With the first two flags off just "t" is left. It was added first, so `IndexOf` gives 1,
    // which shows that the hit is the label in the collection.
    const Value hit = viewer.Call("LabelHits", 160, 30, false, false, true).Get("Item", 1);
    EXPECT_EQ(image.Get("Labels").Call("IndexOf", hit).Long(), 1);
    EXPECT_EQ(hit.Get("ROIDistanceUnits").Text(), "Pixels");
}

TEST_F(ViewerLabels, TextThatTurnsWithItsImageIsHitWhereItIsDrawn) {
    const Value image = AddImage();
    image.Put("RotateState", 1);
    const Value label = Block("x", {5, 20, 45, 30});
    label.Put("LabelType", static_cast<short>(LabelType::Text));
    for (const char* flag : {"ImageTied", "RotateTextWithImage", "ShowTextBox"}) {
        label.Put(flag, true);
    }
    image.Get("Labels").Call("Add", label);
    viewer.Call("Refresh");
    const Pixels shown = host.Capture();
    // The image of 50 by 50 is drawn at twice its size from x = 50. Unturned, the label would
    // cover 60 to 140 across and 40 to 60 down. The quarter turn makes that 90 to 110 and 10 to
    // 90, so (100, 15) is in it and (65, 50) no longer is.
    EXPECT_EQ(shown.At(100, 15), Red);
    EXPECT_EQ(Hits({100, 15}), "x");
    EXPECT_NE(shown.At(65, 50), Red);
    EXPECT_EQ(Hits({65, 50}), "");
}

/// A viewer in a window of the host's, as the built module's export makes it, with its client area at Place in the
/// host's, two cells side by side, and an image in the first.
class ViewerInHostWindow : public testing::Test {
protected:
    static constexpr Rect Place{100, 100, 200, 200};
    static constexpr Rect FirstCell{100, 100, 150, 200};

    ViewerInHostWindow() {
        const auto createViewer = reinterpret_cast<IDispatch*(WINAPI*)(HWND)>(
            reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "CreateViewer")));
        // `Adopt` takes over the reference that the export hands out, without adding another.
        viewer = Variant(CInterfacePtr<IDispatch>::Adopt(createViewer(host.get())));
        RECT place = Place.ToRECT();
        // `MoveWindow` takes the outer rectangle, so `place` is first widened by the borders that
        // the window's styles call for. The client area then lands on `Place`.
        AdjustWindowRectEx(&place, GetWindowLongW(Window(), GWL_STYLE), FALSE, GetWindowLongW(Window(), GWL_EXSTYLE));
        MoveWindow(Window(), place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        viewer.Put("MultiColumns", 2);
        image = AddImageTo(viewer);
    }

    // Finds the viewer as the host's topmost child, so the host must get no other child window.
    HWND Window() const { return GetWindow(host.get(), GW_CHILD); }

    /// A label over the whole first cell, which reaches 50 pixels past the viewer on every side.
    Value Overreaching() const { return RedBlock(viewer, "", {-50, -50, 150, 150}); }

    /// What a host that prints its window hands the viewer: its own context, with the origin moved to the viewer.
    void PrintViewer() const {
        // No clipping flag is given, so the context reaches over the whole client area of the
        // host, and the viewer has to keep to its own part.
        const HDC dc = GetDCEx(host.get(), nullptr, DCX_CACHE);
        SetViewportOrgEx(dc, Place.left, Place.top, nullptr);
        SendMessageW(Window(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        ReleaseDC(host.get(), dc);
    }

    const OwnedWindow host = TopWindow({300, 300});
    Value viewer;
    Value image;
};

// Goes by the size of `after`, so `before` must be no smaller. Stops at the first change; the
// colour is printed as a COLORREF, blue first, so a red pixel reads 0000FF.
testing::AssertionResult AreSameOutside(const Pixels& after, const Pixels& before, const Rect& kept) {
    for (int y = 0; y < after.size.height; ++y) {
        for (int x = 0; x < after.size.width; ++x) {
            if (!kept.Contains(Point{x, y}) && after.At(x, y) != before.At(x, y)) {
                return testing::AssertionFailure() << Format("(%i, %i) has become %06X", x, y, after.At(x, y));
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(ViewerInHostWindow, ALabelPastTheEdgeOfTheViewerOrOfItsCellIsClippedThere) {
    const ParentDCStandIn asOnWindows;
    struct Case {
        const char* drawing;
        Rect drawnIn;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"the viewer's DrawLabel", Place, [&] { viewer.Call("DrawLabel", Overreaching()); }},
        {"the image's DrawLabel", FirstCell, [&] { image.Call("DrawLabel", Overreaching()); }},
        {"a print of the viewer's labels", Place,
         [&] {
             viewer.Get("Labels").Call("Add", Overreaching());
             PrintViewer();
         }},
        {"a print of the image's labels", FirstCell,
         [&] {
             image.Get("Labels").Call("Add", Overreaching());
             PrintViewer();
         }},
    };
    for (const int flickerFree : {1, 0}) {
        const ScopedSetting setting("TL_FlickerFree", flickerFree, 1);
        for (const Case& each : cases) {
            SCOPED_TRACE(Format("%s, TL_FlickerFree %i", each.drawing, flickerFree));
            // The print cases leave their label in a collection. Were it still there, `before`
            // would be red already and hide a label that spills over.
            viewer.Get("Labels").Call("Clear");
            image.Get("Labels").Call("Clear");
            viewer.Call("Refresh");
            const Pixels before = CaptureWindow(host.get());
            each.draw();
            const Pixels after = CaptureWindow(host.get());
            EXPECT_TRUE(AreSameOutside(after, before, each.drawnIn));
            // Without this a case that draws nothing would pass.
            EXPECT_EQ(after.At(each.drawnIn.left + 10, each.drawnIn.top + 10), Red);
        }
    }
}

}  // namespace
}  // namespace halvane::test
