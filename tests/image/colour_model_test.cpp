/*
 * Checks the choice of colour model and the building of palette tables from DICOM attributes.
 * Palette() and Expanded() wrap raw words in a message and return the finished table, so each case
 * can be read as words in, entries out. Short tables, bad offsets and odd depths are covered
 * because such data comes from files and must end in a defined table or an error.
 */
#include "image/render/colour_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "image/render/segmented_lut.h"
#include "pixel/images.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using Words = std::vector<std::uint16_t>;

ColourModel ModelOf(const char* photometric, std::uint16_t bits) {
    return GetColourModel(*Described({.samples = 1, .bitsAllocated = bits}, 1, photometric));
}

PaletteTables Palette(const Words& descriptor, const Words& red, const Words& blue = {}) {
    // The image has 8-bit pixels, so a table has 256 entries however few the descriptor announces.
    const SmartPtr<CMessage> image = Described({.bitsAllocated = 8}, 1, "PALETTE COLOR");
    image->AddBinary<std::uint16_t>(tag::RedPaletteColorLookupTableDescriptor, descriptor);
    image->AddBinary<std::uint16_t>(tag::RedPaletteColorLookupTableData, red);
    image->AddBinary<std::uint16_t>(tag::BluePaletteColorLookupTableData, blue);
    return BuildPaletteLUT(*image);
}

Words Start(const Words& table) {
    return {table.begin(), table.begin() + 4};
}

Words Expanded(const Words& segments, std::size_t size) {
    CMessage image;
    image.AddBinary<std::uint16_t>(tag::SegmentedRedPaletteColorLookupTableData, segments);
    return ExpandSegmentedLUT(*image.GetAttribute(tag::SegmentedRedPaletteColorLookupTableData), size);
}

TEST(ColourModels, FollowPhotometricInterpretationAndDepth) {
    EXPECT_EQ(ModelOf("YBR_FULL_422", 8), ColourModel::Ybr);
    EXPECT_EQ(ModelOf("YBR_RCT", 8), ColourModel::YbrRct);
    EXPECT_EQ(ModelOf("MONOCHROME1", 12), ColourModel::Grey16);
    EXPECT_EQ(ErrorOf([] { ModelOf("MONOCHROME2", 24); }), Error::InvalidBitsForPhotometric);
    // The photometric interpretation is matched with regard to case, so "rgb" is unknown.
    EXPECT_EQ(ErrorOf([] { ModelOf("rgb", 8); }), Error::InvalidBitsForPhotometric);
}

// The descriptor claims 16 bits, but the values decide. With a maximum of 255 entries are shifted
// by 8, giving 0xFF00; 256 needs nine bits, so the shift is 7, giving 0x8000. A blue entry of
// 0xFFFF uses the full depth and leaves red's 255 as it is.
TEST(PaletteColour, DepthIsJudgedFromEveryEntryOfEveryChannel) {
    EXPECT_EQ(Palette({2, 0, 16}, {0, 255})[RedChannel][1], 0xFF00);
    EXPECT_EQ(Palette({2, 0, 16}, {0, 256})[RedChannel][1], 0x8000);
    EXPECT_EQ(Palette({2, 0, 16}, {0, 255}, {0xFFFF, 0})[RedChannel][1], 255);
}

TEST(PaletteColour, EightBitEntriesMayBeBytesOrWords) {
    // Two words cannot hold three word entries, so they are taken as bytes, low one first: 1, 2,
    // 0xFF. The final entry then repeats.
    EXPECT_THAT(Start(Palette({3, 0, 8}, {0x0201, 0xFF})[RedChannel]), ElementsAre(0x100, 0x200, 0xFF00, 0xFF00));
    EXPECT_THAT(Start(Palette({3, 0, 8}, {1, 2, 0xFF})[RedChannel]), ElementsAre(0x100, 0x200, 0xFF00, 0xFF00));
}

TEST(PaletteColour, DescriptorsCannotLeadOutsideTheData) {
    // The descriptor holds the entry count, the first mapped pixel value and the depth. Pixel
    // values below the first take the first entry, and those past the end take the last.
    EXPECT_THAT(Start(Palette({2, 1, 16}, {0x8000, 5})[RedChannel]), ElementsAre(0x8000, 0x8000, 5, 5));
    // A count of 0 stands for 65536; entries for which there is no data stay zero.
    EXPECT_THAT(Start(Palette({0, 0, 16}, {0x8000, 5})[RedChannel]), ElementsAre(0x8000, 5, 0, 0));
    EXPECT_EQ(Palette({2, 60000, 16}, {0x8000, 5})[RedChannel], Words(256, 0x8000));
    EXPECT_EQ(ErrorOf([] { Palette({2, 0, 16}, {}); }), Error::System);
}

TEST(SegmentedPalette, ExpandsAllThreeKindsOfSegment) {
    // Two discrete segments give 7 and 100, and a linear one goes to 50 in two steps, through 75.
    // The indirect one repeats two segments from byte offset 6, the fourth word, which adds 100,
    // 75 and 50; the rest stays zero.
    EXPECT_THAT(Expanded({0, 1, 7, 0, 1, 100, 1, 2, 50, 2, 2, 6, 0}, 8), ElementsAre(7, 100, 75, 50, 100, 75, 50, 0));
}

TEST(SegmentedPalette, SurvivesHostileSegments) {
    EXPECT_THAT(Expanded({0, 60000, 1}, 2), ElementsAre(1, 0));
    // A linear segment with nothing before it starts from 0, and its 65535 steps are cut off at
    // the size of the table.
    EXPECT_THAT(Expanded({1, 0xFFFF, 0xFFFF}, 2), ElementsAre(1, 2));
    EXPECT_THAT(Expanded({2, 1, 0xFFFF, 0xFFFF}, 2), ElementsAre(0, 0));
    // The offset 0 leads back to the indirect segment itself, so following it would never end.
    EXPECT_EQ(ErrorOf([] { Expanded({2, 1, 0, 0}, 2); }), Error::System);
    EXPECT_EQ(ErrorOf([] { Expanded({3, 1, 0}, 2); }), Error::System);
}

}  // namespace
}  // namespace halvane::test
