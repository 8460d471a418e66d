#include "viewer/viewer_palette.h"

#include <gmock/gmock.h>

#include <set>

#include "data/sources.h"
#include "frame/module_flags.h"
#include "image/fake_viewer.h"
#include "platform/query_interface.h"
#include "platform/scope_exit.h"
#include "support/control_host.h"
#include "support/folders.h"
#include "viewer/dicom_viewer.h"
#include "viewer/viewer_paint.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

/// What a viewer offers to its container.
std::vector<COLORREF> ColourSet() {
    const CDispPtr<DicomViewer> viewer = Make<DicomViewer>();
    LOGPALETTE* offered = nullptr;
    Check(Query<IViewObject>(viewer.Get())->GetColorSet(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &offered));
    // The caller owns the palette that `GetColorSet` allocates. It may be null, when no palette is
    // offered, and the span below is then empty.
    const Owner<LOGPALETTE*, &CoTaskMemFree> owned(offered);
    std::vector<COLORREF> colours;
    for (const PALETTEENTRY& entry :
         std::span(offered ? offered->palPalEntry : nullptr, offered ? offered->palNumEntries : 0)) {
        colours.push_back(RGB(entry.peRed, entry.peGreen, entry.peBlue));
    }
    return colours;
}

TEST(ViewerPalette, SpreadsItsGreysEvenlyAndHasAtMostEveryLevelOnce) {
    const std::vector<COLORREF> usual = ColourSet();
    ASSERT_EQ(usual.size(), 128);
    // White and black come first, then each grey halves a gap: 0x80 between the ends, 0x40 and
    // 0xC0 on either side of it.
    EXPECT_THAT(std::vector(usual.begin(), usual.begin() + 5), ElementsAre(0xFFFFFF, 0, 0x808080, 0x404040, 0xC0C0C0));

    // Pairs of setting and expected size: 257 and -1 both end at 256. The set drops duplicates, so
    // an equal size means that no colour comes twice.
    for (const auto& [setting, count] : {std::pair{0, 0U}, {2, 2}, {256, 256}, {257, 256}, {-1, 256}}) {
        const ScopedSetting entries("PaletteEntries", setting, 128);
        const std::vector<COLORREF> colours = ColourSet();
        EXPECT_EQ(colours.size(), count);
        EXPECT_EQ(std::set(colours.begin(), colours.end()).size(), count);
    }
}

TEST(ViewerPalette, HasTintsBetweenTheGreysOfASixBitDisplay) {
    const ScopedSetting sixBits("6BitDAC", 1, 0);
    const std::vector<COLORREF> colours = ColourSet();
    ASSERT_EQ(colours.size(), 192);
    // Six bits give 64 greys in steps of 4, and each has a reddish and a greenish neighbour, which
    // makes 192. Entries 0 to 2 belong to black, so the grey of level 4 starts at 3. At the top,
    // 252 + 4 would overflow, and the tint stops at 255.
    EXPECT_THAT(std::vector(colours.begin() + 3, colours.begin() + 6),
                ElementsAre(RGB(4, 4, 4), RGB(8, 4, 4), RGB(4, 8, 4)));
    EXPECT_THAT(std::vector(colours.end() - 2, colours.end()), ElementsAre(RGB(255, 252, 252), RGB(252, 255, 252)));
}

TEST(ViewerPalette, IsNotOfferedWithoutPaletteSupport) {
    Flags().paletteSupport = false;
    // The flag is shared by the whole process, so it has to be set again even if the expectation
    // fails or throws.
    const ScopeExit restore([] { Flags().paletteSupport = true; });
    EXPECT_THAT(ColourSet(), testing::IsEmpty());
}

TEST(ViewerPalette, OnlyAnotherWindowsChangeOfTheSystemPaletteRepaintsTheViewer) {
    const ControlHost host(Create("DicomViewer"), {60, 40});
    const auto repaintsAfter = [&](UINT message, HWND cause) {
        // Clears paints that are still due, which would otherwise count as caused by the message.
        PumpMessages();
        host.Send(message, reinterpret_cast<WPARAM>(cause));
        return GetUpdateRect(host.Window(), nullptr, FALSE) != FALSE;
    };
    EXPECT_FALSE(repaintsAfter(WM_PALETTECHANGED, host.Window()));
    // `wParam` names the window that changed the palette. The viewer's own container counts as
    // another window.
    EXPECT_TRUE(repaintsAfter(WM_PALETTECHANGED, host.Container()));
    EXPECT_TRUE(repaintsAfter(WM_QUERYNEWPALETTE, nullptr));
}

/// Stands in for a screen of 256 colours, whose palette runs from white to black.
class IndexBuffer final : public SurfaceBuffer, private DevicePalette {
public:
    explicit IndexBuffer(const Canvas& memory) : canvas_(memory) { canvas_.format = OutputFormat::PaletteIndex; }

    HDC GetDC() override { return nullptr; }
    std::optional<Canvas> GetCanvas() override { return canvas_; }
    const DevicePalette* GetPalette() const override { return this; }

private:
    // Takes green for the grey level, which is exact for greys alone. White gets index 0 and black
    // 255.
    std::uint8_t NearestPaletteIndex(COLORREF colour) const override { return IndexOfGrey(GetGValue(colour)); }
    std::uint8_t IndexOfGrey(std::uint8_t grey) const override { return 255 - grey; }

    Canvas canvas_;
};

TEST(ViewerPalette, ImagesAndFillsBecomeTheScreensIndices) {
    FakeViewer viewer;
    viewer.images->AddImage(Make<DicomImage>(ReadDataSetFile(SampleFile("CT_small.dcm").wstring())));
    viewer.currentIndex = 1;
    viewer.backColour = {RGB(40, 40, 40)};
    // Starts away from the origin, so a canvas that ignored its offset would be found out.
    const Rect area{10, 20, 200, 100};

    CDIB greyBitmap(area.Extent(), OutputFormat::Grey8);
    CSurface greySurface(greyBitmap, area.TopLeft());
    PaintImages(*viewer.images, greySurface, {});
    const Canvas greys = greyBitmap.GetCanvas(area.TopLeft());

    const CDIB indexBitmap(area.Extent(), OutputFormat::Grey8);
    const Canvas indices = indexBitmap.GetCanvas(area.TopLeft());
    // The surface writes into the memory of `indexBitmap` through `indices`, so the bitmap has to
    // outlive it.
    CSurface indexSurface(nullptr, area, viewer, std::make_unique<IndexBuffer>(indices));
    PaintImages(*viewer.images, indexSurface, {});

    for (Point at = area.TopLeft(); at.y < area.bottom; ++at.y) {
        for (at.x = area.left; at.x < area.right; ++at.x) {
            // The fill is covered as well: a background of grey 40 must become index 215.
            ASSERT_EQ(*indices.At(at), 255 - *greys.At(at)) << at.x << ", " << at.y;
        }
    }
}

}  // namespace
}  // namespace halvane::test
