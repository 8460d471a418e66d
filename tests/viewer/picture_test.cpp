/*
 * Compares what a viewer control shows, pixel by pixel, with what its images export as BMP. Four
 * cells are filled from one table of images with their zoom, turn, flip and scroll, and the
 * expected cells are computed from the exports and the same table. This comparison serves a hosted
 * window, a container's bitmap, a control loaded from a stream and a viewer without a container.
 * Other tests cover events, the mapping from window to image, a damaged image and the count of GDI
 * objects.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "image/display_state.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/query_interface.h"
#include "support/control_host.h"
#include "support/event_sink.h"
#include "support/folders.h"
#include "support/resource_use.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

constexpr COLORREF Background = RGB(10, 60, 90);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr Size Cell{200, 150};
constexpr Size Grid{2 * Cell.width, 2 * Cell.height};

// Cells count from 0 along the rows: cell 1 starts at (200, 0), cell 2 at (0, 150) and cell 3 at
// (200, 150).
Rect CellRect(int cell) {
    return Rect::At({cell % 2 * Cell.width, cell / 2 * Cell.height}, Cell);
}

Pixels Part(const Pixels& whole, const Rect& area) {
    Pixels part{area.Extent(), {}};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            part.colours.push_back(whole.At(x, y));
        }
    }
    return part;
}

testing::AssertionResult AreSame(const Pixels& actual, const Pixels& expected) {
    if (actual.size != expected.size) {
        return testing::AssertionFailure() << "the sizes differ";
    }
    // Equal sizes were checked first, so a position worked out from the index holds for both
    // pictures: in a cell 200 wide, index 1005 is (5, 5). Colours print as COLORREF, with red in
    // the lowest byte, so pure red reads 0000FF.
    const auto [got, wanted] = std::ranges::mismatch(actual.colours, expected.colours);
    if (got == actual.colours.end()) {
        return testing::AssertionSuccess();
    }
    const auto at = static_cast<int>(got - actual.colours.begin());
    return testing::AssertionFailure() << Format("(%i, %i) is %06X, not %06X", at % actual.size.width,
                                                 at / actual.size.width, *got, *wanted);
}

/// The image's own BMP, as the system decodes it.
Pixels Exported(const Value& image) {
    const std::vector<std::uint8_t> file = image.Call("ArrayExport", "BMP").Bytes();
    const auto& header = *reinterpret_cast<const BITMAPFILEHEADER*>(file.data());
    const auto& information = *reinterpret_cast<const BITMAPINFO*>(file.data() + sizeof header);
    // The height has to be positive, which in a BMP means rows stored bottom-up, because it is
    // used as the picture's height without a change of sign.
    const Size size{information.bmiHeader.biWidth, information.bmiHeader.biHeight};
    return PixelsOf(size, [&](HDC dc) {
        SetDIBitsToDevice(dc, 0, 0, size.width, size.height, 0, 0, 0, size.height, file.data() + header.bfOffBits,
                          &information, DIB_RGB_COLORS);
    });
}

struct Shown {
    const char* file;
    int zoom;
    int rotateState;
    int flipState;
    // Counted in window pixels, after zooming, so 60 at zoom 3 skips 20 image pixels.
    Point scroll;
};

// Grey and colour, smaller and larger than a cell.
constexpr Shown Images[] = {
    {"MR_small.dcm", 1, 0, 0, {}},
    {"SC_rgb_rle.dcm", 2, 3, 0, {40, 30}},
    {"CT_small.dcm", 3, 1, 1, {60, 30}},
    {"JPGExtended.dcm", 1, 2, 1, {90, 200}},
};

void AddImages(const Value& viewer) {
    for (const Shown& shown : Images) {
        const Value image = viewer.Get("Images").Call("ReadFile", SampleFile(shown.file).wstring());
        // Replicate makes each image pixel a plain block of zoom by zoom window pixels, which the
        // integer division in ExpectedCell depends on; smoothing or stretching to fit would break
        // it.
        image.Put("MagnificationMode", static_cast<long>(FilterMode::Replicate));
        image.Put("StretchToFit", false);
        image.Put("Zoom", shown.zoom);
        image.Put("RotateState", shown.rotateState);
        image.Put("FlipState", shown.flipState);
        image.Put("ScrollX", shown.scroll.x);
        image.Put("ScrollY", shown.scroll.y);
    }
}

void FillGrid(const Value& viewer) {
    // With no border taking up room, the 400 x 300 area divides into cells of exactly 200 x 150.
    viewer.Put("BorderStyle", 0);
    viewer.Put("MultiRows", 2);
    viewer.Put("MultiColumns", 2);
    viewer.Put("BackColor", static_cast<long>(Background));
    AddImages(viewer);
}

// Item counts from 1, cells from 0.
Value ImageIn(const Value& viewer, int cell) {
    return viewer.Get("Images").Get("Item", cell + 1);
}

// Works backwards from each window pixel to the image pixel under it: in cell 2, with zoom 3 and
// scroll (60, 30), pixel (0, 0) shows (20, 10) and (199, 149) shows (86, 59). Turn and flip are
// left out because the export already contains them. Beyond the image the cell shows Background.
// Scroll must not be negative, since the division rounds toward zero.
Pixels ExpectedCell(const Value& viewer, int cell) {
    const Shown& shown = Images[cell];
    const Pixels exported = Exported(ImageIn(viewer, cell));
    Pixels expected{Cell, {}};
    for (int y = 0; y < Cell.height; ++y) {
        for (int x = 0; x < Cell.width; ++x) {
            const Point at{(x + shown.scroll.x) / shown.zoom, (y + shown.scroll.y) / shown.zoom};
            expected.colours.push_back(Rect::Of(exported.size).Contains(at) ? exported.At(at.x, at.y) : Background);
        }
    }
    return expected;
}

void ExpectGrid(const Pixels& picture, const Value& viewer) {
    for (int cell = 0; cell < 4; ++cell) {
        EXPECT_TRUE(AreSame(Part(picture, CellRect(cell)), ExpectedCell(viewer, cell))) << "in cell " << cell;
    }
}

class ViewerGrid : public testing::Test {
protected:
    ViewerGrid() { FillGrid(viewer); }

    const ControlHost host{Create("DicomViewer"), Grid};
    const Value& viewer = host.control;
};

TEST(ViewerWindow, ShowsEachImageAsItIsExportedHoweverThePaintIsBuffered) {
    for (const auto& [directDraw, flickerFree] : {std::pair{1, 1}, {0, 1}, {0, 0}}) {
        SCOPED_TRACE(Format("DirectDraw %i, TL_FlickerFree %i", directDraw, flickerFree));
        const ScopedSetting first("DirectDraw", directDraw, 1);
        const ScopedSetting second("TL_FlickerFree", flickerFree, 1);
        const ControlHost host(Create("DicomViewer"), Grid);
        FillGrid(host.control);
        ExpectGrid(host.Capture(), host.control);
        EXPECT_EQ(host.control.Get("IsUsingDirectDraw").Bool(), directDraw == 1);

        // A repaint of a part has a buffer with another origin.
        const RECT middle{133, 101, 290, 222};
        InvalidateRect(host.Window(), &middle, TRUE);
        ExpectGrid(host.Capture(), host.control);
    }
}

TEST_F(ViewerGrid, DrawsTheSameIntoAContainersBitmapWithOrWithoutAWindow) {
    const Value windowless = Create("DicomViewer");
    // A control that no host sets up needs InitNew, in place of a load, before it is used.
    Check(Query<IPersistStreamInit>(windowless.Object())->InitNew());
    FillGrid(windowless);

    // The grid starts away from the bitmap's origin and ends at (430, 317), inside a bitmap of 435
    // x 322, so that a wrong offset or drawing past the bounds shows up.
    const Rect bounds = Rect::At({30, 17}, Grid);
    for (const Value& drawn : {viewer, windowless}) {
        const Pixels bitmap = DrawControl(drawn, {bounds.right + 5, bounds.bottom + 5}, bounds);
        ExpectGrid(Part(bitmap, bounds), drawn);
        EXPECT_EQ(bitmap.At(bounds.left - 1, bounds.top), RGB(0, 0, 0));
        EXPECT_EQ(bitmap.At(bounds.right, bounds.bottom - 1), RGB(0, 0, 0));
    }
}

TEST_F(ViewerGrid, ShowsTheSameAfterSavingAndLoading) {
    const ControlHost loaded(Create("DicomViewer"), Grid, SaveToStream(viewer).Get());
    // Only the images are added again; rows, columns, border and back colour have to come from the
    // stream.
    AddImages(loaded.control);
    ExpectGrid(loaded.Capture(), loaded.control);
}

TEST_F(ViewerGrid, NamesThePlaceInTheStoredImageThatIsUnderAPoint) {
    // A position is a corner, at which the same four pixels meet however the image is turned.
    const auto around = [](const Pixels& picture, Point corner) {
        return Part(picture, Rect::At(corner, {}).Inflated(1)).colours;
    };
    const Pixels screen = host.Capture();
    for (int cell = 0; cell < 4; ++cell) {
        // Read afresh, the image has none of the viewer's turns, so its export is the stored
        // picture.
        const Pixels stored = Exported(Create("DicomImages").Call("ReadFile", SampleFile(Images[cell].file).wstring()));
        // Multiples of every zoom.
        for (const Point inCell : {Point{6, 12}, {54, 18}, {30, 60}, {42, 42}}) {
            const Point at = CellRect(cell).TopLeft() + inCell;
            EXPECT_EQ(viewer.Get("ImageIndex", at.x, at.y).Long(), cell + 1);
            const Point named{viewer.Call("ImageXPosition", at.x, at.y).Long(),
                              viewer.Call("ImageYPosition", at.x, at.y).Long()};
            EXPECT_THAT(around(screen, at), UnorderedElementsAreArray(around(stored, named))) << at.x << ", " << at.y;
        }
    }
}

TEST_F(ViewerGrid, FiresMouseKeyAndDrawEventsInOrder) {
    // Paints still waiting would add draw events to the list, so they are worked off before the
    // sink listens.
    PumpMessages();
    std::vector<std::string> fired;
    EventSink events(viewer);
    for (const char* name : {"MouseDown", "MouseMove", "MouseUp", "Click", "DblClick", "KeyDown", "KeyPress", "KeyUp",
                             "DrawStart", "DrawEnd2", "DrawEnd"}) {
        events.On(name, [&fired, name](IncomingCall& call) {
            // The mouse events are the ones with four arguments, the position being the last two;
            // the others are logged by name.
            fired.push_back(call.Count() == 4 ? Format("%s %i,%i", name, call[2].Long(), call[3].Long()) : name);
        });
    }
    host.SendMouse(WM_LBUTTONDOWN, {210, 20}, MK_LBUTTON);
    host.SendMouse(WM_MOUSEMOVE, {215, 25}, MK_LBUTTON);
    host.SendMouse(WM_LBUTTONUP, {215, 25});
    host.Send(WM_KEYDOWN, 'A');
    host.Send(WM_CHAR, 'a');
    host.Send(WM_KEYUP, 'A');
    viewer.Call("Refresh");
    EXPECT_THAT(fired, ElementsAre("MouseDown 210,20", "MouseMove 215,25", "MouseUp 215,25", "Click", "KeyDown",
                                   "KeyPress", "KeyUp", "DrawStart", "DrawEnd2", "DrawEnd"));
}

TEST_F(ViewerGrid, ShowsADamagedImagesErrorInItsOwnCell) {
    ImageIn(viewer, 2).Get("Attributes").Call("Add", 0x0028, 0x0010, 4000);  // more rows than it has pixels for
    ImageIn(viewer, 2).Call("PixelsModified");
    viewer.Call("Refresh");

    const Pixels screen = host.Capture();
    for (const int cell : {0, 1, 3}) {
        EXPECT_TRUE(AreSame(Part(screen, CellRect(cell)), ExpectedCell(viewer, cell))) << "in cell " << cell;
    }
    const std::vector<COLORREF> damaged = Part(screen, CellRect(2)).colours;
    const auto paper = std::ranges::count(damaged, White);
    // A cell has 30000 pixels: more than 22500 must be white, and more than 100 must not be, which
    // is the text of the error.
    EXPECT_GT(paper, std::ssize(damaged) * 3 / 4);
    EXPECT_LT(paper, std::ssize(damaged) - 100) << "there is no text";
}

TEST_F(ViewerGrid, LeaksNoGdiObjectInHundredsOfRepaints) {
    ImageIn(viewer, 0).Put("BorderWidth", 2);
    ImageIn(viewer, 2).Get("Attributes").Call("Add", 0x0028, 0x0010, 4000);
    ImageIn(viewer, 2).Call("PixelsModified");
    const auto repaint = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ImageIn(viewer, 0).Put("Level", 500 + i);
            viewer.Call("Refresh");
            DrawControl(viewer, Grid, Rect::Of(Grid));
        }
    };
    for (const int directDraw : {1, 0}) {
        const ScopedSetting setting("DirectDraw", directDraw, 1);
        // The widths come to 402 and then 401, so each pass is a real change of size.
        host.Resize({Grid.width + directDraw + 1, Grid.height});  // the setting is read after a change of size
        // The first repaints may create objects that are kept, so they run before the count is
        // taken.
        repaint(2);
        const int before = CountGdiObjects();
        repaint(150);
        // One bitmap made on purpose has to raise the count by exactly one; otherwise a counter
        // that sees nothing would pass for the absence of leaks.
        const GdiBitmap proofOfCounting(CreateBitmap(1, 1, 1, 1, nullptr));
        EXPECT_EQ(CountGdiObjects(), before + 1);
    }
}

/// A viewer in a window of the host's, without a container, as the built module's export makes it.
Value ViewerWithoutContainer(HWND parent) {
    const auto createViewer = reinterpret_cast<IDispatch*(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "CreateViewer")));
    return Variant(CInterfacePtr<IDispatch>::Adopt(createViewer(parent)));
}

/// Moves the viewer's window so that its client area, inside the border, is `client` in the parent's.
void PlaceClientArea(HWND window, const Rect& client) {
    RECT place = client.ToRECT();
    // Takes the window's styles as they are now, so a later change of border needs a new call.
    // Room for scroll bars is not added.
    AdjustWindowRectEx(&place, GetWindowLongW(window, GWL_STYLE), FALSE, GetWindowLongW(window, GWL_EXSTYLE));
    MoveWindow(window, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

TEST(ViewerWithoutContainer, ShowsTheSameGridInItsParent) {
    for (const int directDraw : {1, 0}) {
        SCOPED_TRACE(Format("DirectDraw %i", directDraw));
        const ScopedSetting setting("DirectDraw", directDraw, 1);
        const OwnedWindow parent = TopWindow({Grid.width + 50, Grid.height + 50});
        const Value viewer = ViewerWithoutContainer(parent.get());
        FillGrid(viewer);

        const HWND window = GetWindow(parent.get(), GW_CHILD);
        PlaceClientArea(window, Rect::At({20, 10}, Grid));
        ExpectGrid(CaptureWindow(window), viewer);
        EXPECT_EQ(viewer.Get("IsUsingDirectDraw").Bool(), directDraw == 1);
    }
}

// Its window's class repaints nothing of a window whose size changes, and the cells all move.
TEST(ViewerWithoutContainer, RepaintsEveryCellWhenItsSizeChanges) {
    const OwnedWindow parent = TopWindow({Grid.width + 100, Grid.height + 100});
    const Value viewer = ViewerWithoutContainer(parent.get());
    FillGrid(viewer);
    viewer.Put("MultiColumns", 3);  // so that two cells are empty, and no image redraws them

    const HWND window = GetWindow(parent.get(), GW_CHILD);
    PlaceClientArea(window, Rect::At({10, 10}, {Grid.width + 60, Grid.height + 40}));
    CaptureWindow(window);
    PlaceClientArea(window, Rect::At({10, 10}, Grid));
    // Taken before anything is invalidated by hand; the full repaint after it serves as the
    // reference.
    const Pixels resized = CaptureWindow(window);
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_TRUE(AreSame(resized, CaptureWindow(window)));
}

TEST(ViewerWithoutContainer, FiresMouseAndKeyEvents) {
    const OwnedWindow parent = TopWindow({300, 300});
    const Value viewer = ViewerWithoutContainer(parent.get());
    const HWND window = GetWindow(parent.get(), GW_CHILD);
    std::vector<std::string> fired;
    EventSink events(viewer);
    for (const char* name : {"MouseDown", "MouseUp", "Click", "DblClick", "KeyDown", "KeyPress", "KeyUp"}) {
        events.On(name, [&fired, name](IncomingCall& call) {
            fired.push_back(call.Count() == 4 ? Format("%s %i,%i", name, call[2].Long(), call[3].Long()) : name);
        });
    }
    // The second press comes as WM_LBUTTONDBLCLK: it fires DblClick in place of MouseDown, and the
    // release after it fires MouseUp without another Click.
    for (const UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
        SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(20, 30));
    }
    SendMessageW(window, WM_KEYDOWN, 'A', 0);
    SendMessageW(window, WM_CHAR, 'a', 0);
    SendMessageW(window, WM_KEYUP, 'A', 0);
    EXPECT_THAT(fired, ElementsAre("MouseDown 20,30", "MouseUp 20,30", "Click", "DblClick", "MouseUp 20,30", "KeyDown",
                                   "KeyPress", "KeyUp"));
}

}  // namespace
}  // namespace halvane::test
