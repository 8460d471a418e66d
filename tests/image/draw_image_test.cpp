/*
 * Paints images of known pixels through a fake viewer onto a bitmap and reads single pixels back,
 * then checks bitmaps rendered without a screen. The fixture owns both viewer and screen. Paint
 * fills the background, draws the image into its cell and ends the surface, the step that brings a
 * buffered drawing to the screen.
 */
#include "image/render/draw_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/fake_viewer.h"
#include "image/render_to_bitmap.h"
#include "image/stage_image.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);

constexpr COLORREF Grey(int level) {
    return RGB(level, level, level);
}

class Painting : public testing::Test {
protected:
    /// The viewer has one cell, away from the origin.
    Painting() {
        viewer.display = {10, 20, 70, 80};
        viewer.backColour = {Blue};
    }

    /// Three columns and two rows; in the cell it covers rows 30 to 69.
    CDispPtr<DicomImage> AddImage() {
        // The 60 by 60 cell enlarges three columns and two rows 20 times, to 60 by 40, which
        // leaves 10 rows free above and below.
        const StageImage source({.columns = 3, .rows = 2}, {10, 20, 30, 40, 50, 250});
        CDispPtr<DicomImage> image = viewer.images->AddMessage(source.message);
        image->State().level = 128;
        image->State().width = 256;
        image->State().magnificationMode = FilterMode::Replicate;
        return image;
    }

    void Paint(DicomImage& image) {
        CSurface surface(screen.GetDC(), viewer.display, viewer);
        surface.FillRect(Blue, viewer.display);
        DrawImage(image, image.View(), surface, CellGeometry::Of(image.View(), image.View().viewport->cell));
        surface.End();
    }

    COLORREF At(int x, int y) { return GetPixel(screen.GetDC(), x, y); }

    FakeViewer viewer;
    CDIB screenBitmap{{100, 100}, OutputFormat::Bgr};
    // Draws into screenBitmap, so it must be declared after it.
    CSurface screen{screenBitmap, {}};
};

TEST_F(Painting, AnImageStandsUprightInItsCellWithOrWithoutABuffer) {
    const CDispPtr<DicomImage> image = AddImage();
    for (const long flickerFree : {1, 0}) {
        const ScopedSetting setting("TL_FlickerFree", flickerFree, 1L);
        // Wipes the first round's picture, which would otherwise satisfy the second.
        screen.FillRect(Red, screen.GetRect());
        Paint(*image);
        EXPECT_THAT((std::vector{At(9, 35), At(15, 25), At(15, 35), At(65, 35), At(15, 65), At(65, 65), At(65, 75)}),
                    ElementsAre(Red, Blue, Grey(10), Grey(30), Grey(40), Grey(250), Blue));
    }
}

TEST_F(Painting, ABufferedPaintIsClippedAndShowsOnlyAtItsEnd) {
    CSurface surface(screen.GetDC(), viewer.display, viewer);
    surface.FillRect(Blue, viewer.display);
    surface.SetClipRect({20, 30, 25, 35});
    surface.FillRect(Red, viewer.display);
    // Until End the drawing is in the buffer, and the screen still has its initial black.
    EXPECT_EQ(At(20, 30), Black);
    surface.End();
    // The clip rectangle excludes its right and bottom edges: 24, 34 is inside and 24, 35 is not.
    EXPECT_THAT((std::vector{At(19, 30), At(20, 30), At(24, 34), At(24, 35)}), ElementsAre(Blue, Red, Red, Blue));
}

TEST_F(Painting, ASixBitDisplayStillShowsTheBrightGreys) {
    const ScopedSetting setting("6BitDAC", 1L, 0L);
    Paint(*AddImage());
    // Six bits hold multiples of 4, and 250 lies midway between 248 and 252.
    EXPECT_EQ(At(65, 65), RGB(252, 248, 248));
}

TEST_F(Painting, AnImageOffThePageIsDrawnOnlyInAPlaceOfItsOwn) {
    AddImage();
    const CDispPtr<DicomImage> second = AddImage();
    Paint(*second);
    EXPECT_EQ(At(15, 35), Blue);
    // Edges are thousandths of the display, so this place covers all of it.
    second->State().right = second->State().bottom = 1000;
    Paint(*second);
    EXPECT_EQ(At(15, 35), Grey(10));
}

TEST_F(Painting, TheBorderLiesInTheSpacing) {
    viewer.spacing = 2;
    const CDispPtr<DicomImage> image = AddImage();
    image->State().borderWidth = 1;
    image->State().borderColour = {Red};
    Paint(*image);
    // The spacing takes rows 20 and 21, with the border in the inner one; the cell itself begins
    // at row 22.
    EXPECT_THAT((std::vector{At(40, 20), At(40, 21), At(40, 22)}), ElementsAre(Blue, Red, Blue));
}

TEST_F(Painting, AFailureIsShownInTheCellButRaisedForABitmap) {
    const CDispPtr<DicomImage> image = AddImage();
    image->State().frame = 2;
    // Painting keeps the error text on the image and marks the cell without throwing, whereas
    // rendering to a bitmap throws to its caller.
    Paint(*image);
    EXPECT_EQ(image->ErrorText(), ErrorMessage(Error::FrameOutOfRange));
    EXPECT_EQ(At(10, 20), White);
    EXPECT_FALSE(viewer.hasScrollRange);
    EXPECT_EQ(ErrorOf([&] { RenderToBitmap(*image); }), Error::FrameOutOfRange);
}

TEST_F(Painting, ABitmapOfTheCellHasTheBackgroundAroundTheImage) {
    CDIB bitmap = RenderToBitmap(*AddImage(), {.zoom = 0, .wholeImage = false, .inViewer = true, .background = Red});
    ASSERT_EQ(bitmap.Extent(), viewer.display.Extent());
    CSurface result(bitmap, viewer.display.TopLeft());
    EXPECT_EQ(GetPixel(result.GetDC(), 15, 25), Red);
    EXPECT_EQ(GetPixel(result.GetDC(), 65, 65), Grey(250));
}

TEST_F(Painting, APackedBitmapHasPaddedRowsFromTheBottomUp) {
    const Bytes file = RenderToBitmap(*AddImage(), {.format = OutputFormat::Grey8}).ToPackedDIB(true);
    BITMAPFILEHEADER header;
    std::memcpy(&header, file.data(), sizeof header);
    // The unary plus copies the field: the header is packed to two bytes, and the assertion cannot
    // bind a reference to a misaligned member.
    ASSERT_EQ(+header.bfSize, file.size());
    // 14 and 40 are the sizes of the two headers, and 1024 is a palette of 256 entries of 4 bytes.
    ASSERT_EQ(+header.bfOffBits, 14U + 40 + 1024);
    EXPECT_THAT(Bytes(file.begin() + header.bfOffBits, file.end()), ElementsAre(40, 50, 250, 0, 10, 20, 30, 0));
}

TEST(Bitmaps, AnImpossibleSizeIsANumberedError) {
    EXPECT_EQ(ErrorOf([] { CDIB({0, 5}, OutputFormat::Bgr); }), Error::Text);
    EXPECT_EQ(ErrorOf([] { CDIB({CoordinateLimit, CoordinateLimit}, OutputFormat::Bgr); }), Error::MemoryLimitExceeded);
}

}  // namespace
}  // namespace halvane::test
