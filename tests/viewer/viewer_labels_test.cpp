#include <gtest/gtest.h>

#include "frame/uids.h"
#include "image/labels/label.h"
#include "image/stage_image.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

constexpr COLORREF Red = RGB(255, 0, 0);

class ViewerLabels : public testing::Test {
protected:
    /// A solid red rectangle.
    Value Block(const char* name, const Rect& box) const {
        Value label = viewer.Call("New", "DicomLabel");
        label.Put("Text", name);
        label.Put("LabelType", static_cast<short>(LabelType::Rectangle));
        label.Put("Left", box.left);
        label.Put("Top", box.top);
        label.Put("Width", box.Width());
        label.Put("Height", box.Height());
        label.Put("Transparent", false);
        label.Put("BackColour", static_cast<long>(Red));
        return label;
    }

    Value AddImage() const {
        const StageImage image({.columns = 50, .rows = 50}, Numbers(50 * 50));
        const Bytes file = Encoded(*image.message, uid::ExplicitVRLittleEndian);
        return viewer.Get("Images").Call("ReadArray", MakeArray<std::uint8_t>(file));
    }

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
    const Value scaled = Block("v", {750, 200, 900, 400});
    scaled.Put("ScaleWithCell", true);
    viewer.Get("Labels").Call("Add", scaled);

    EXPECT_EQ(Hits({151, 21}), "vct");
    EXPECT_EQ(Hits({179, 39}, false, true, false), "c");
    EXPECT_EQ(Hits({179, 39}, false, false, true), "t");
    EXPECT_EQ(Hits({140, 30}) + Hits({160, 50}) + Hits({60, 30}), "");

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
    EXPECT_EQ(shown.At(100, 15), Red);
    EXPECT_EQ(Hits({100, 15}), "x");
    EXPECT_NE(shown.At(65, 50), Red);
    EXPECT_EQ(Hits({65, 50}), "");
}

}  // namespace
}  // namespace halvane::test
