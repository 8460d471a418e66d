/*
 * Feeds hand-made bitmaps in memory to ImportDIB and checks the photometric interpretation, the
 * frame and the attributes that result. Dib describes a bitmap by its header fields and packs it
 * into bytes, header first, then table, then rows. One test covers what can be read, the other
 * what must be refused without harm to the pixels already there.
 */
#include "image/exchange/dib_import.h"

#include <gmock/gmock.h>

#include "codec/bytes.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// By default one 24-bit pixel: the bytes 1, 2, 3 are blue, green and red, and a fourth pads the
// row to a multiple of four. Nothing ties the fields together, so a test can state sizes that the
// bytes do not bear out.
struct Dib {
    int width = 1;
    int height = 1;
    int depth = 24;
    DWORD compression = BI_RGB;
    DWORD coloursUsed = 0;
    DWORD headerSize = sizeof(BITMAPINFOHEADER);
    /// What lies between the first 40 bytes and the rows.
    std::vector<std::uint32_t> table = {};
    Bytes rows = {1, 2, 3, 0};

    Bytes Packed() const {
        const BITMAPINFOHEADER header{headerSize,  width, height, 1, static_cast<WORD>(depth),
                                      compression, 0,     0,      0, coloursUsed};
        Bytes bytes(BytesOf(header).begin(), BytesOf(header).end());
        for (const std::uint32_t& word : table) {
            bytes.insert(bytes.end(), BytesOf(word).begin(), BytesOf(word).end());
        }
        bytes.insert(bytes.end(), rows.begin(), rows.end());
        return bytes;
    }
};

Bytes FrameOf(CMessage& image) {
    const CPixelBufferPtr frame = image.GetFrame(1);
    return {frame->Bytes().begin(), frame->Bytes().end()};
}

// With Automatic, pixels that are all grey become MONOCHROME2 even if the palette has an unused
// red. Channels of 5 or 6 bits are shifted up to 8 and not stretched: the pixel 0x7C22 holds 31, 1
// and 2, which give 248, 8 and 16. A positive height means that the bottom row is stored first. An
// index past the palette, 200 of 3 colours, becomes the last, 2.
TEST(DibImport, ReadsEveryDepthAndOption) {
    using enum ImportColour;
    const Bytes twoGreyRows{7, 7, 7, 0, 9, 9, 9, 0};
    const std::vector<std::uint32_t> greysAndRed{0x101010, 0x202020, 0xFF0000};
    const struct {
        const char* name;
        Dib dib;
        ImportColour option;
        const char* photometric;
        Bytes frame;
    } cases[] = {
        {"colour", {}, Automatic, "RGB", {3, 2, 1}},
        {"made mono", {}, Mono, "MONOCHROME2", {1}},
        {"bottom-up grey", {.height = 2, .rows = twoGreyRows}, Automatic, "MONOCHROME2", {9, 7}},
        {"top-down grey", {.height = -2, .rows = twoGreyRows}, Colour, "RGB", {7, 7, 7, 9, 9, 9}},
        {"suggested palette", {.coloursUsed = 3, .table = greysAndRed}, Automatic, "RGB", {3, 2, 1}},
        {"32 bits", {.depth = 32}, Mono, "MONOCHROME2", {3}},
        {"5-5-5", {.depth = 16, .rows = {0x22, 0x7C, 0, 0}}, Automatic, "RGB", {248, 8, 16}},
        {"5-6-5",
         {.depth = 16, .compression = BI_BITFIELDS, .table = {0xF800, 0x07E0, 0x001F}, .rows = {0x22, 0xF8, 0, 0}},
         Automatic,
         "RGB",
         {248, 4, 16}},
        {"masks within a longer header",
         {.depth = 32, .compression = BI_BITFIELDS, .headerSize = 56, .table = {0xFF, 0, 0xFFFF0000, 0}},
         Automatic,
         "RGB",
         {1, 0, 0}},
        {"unused colour",
         {.width = 9, .depth = 4, .coloursUsed = 3, .table = greysAndRed, .rows = {0x01, 0, 0, 0x10, 0x10, 0, 0, 0}},
         Automatic,
         "MONOCHROME2",
         {16, 32, 16, 16, 16, 16, 32, 16, 32}},
        {"index beyond the palette",
         {.width = 2, .depth = 8, .coloursUsed = 3, .table = greysAndRed, .rows = {1, 200, 0, 0}},
         Automatic,
         "PALETTE COLOR",
         {1, 2}},
    };
    const SmartPtr<CMessage> image = Make<CMessage>();
    // These stale attributes, and whatever each case leaves on the shared image, must not survive
    // an import that has no use for them.
    image->AddInteger(tag::NumberOfFrames, 5);
    image->AddEmpty(tag::SegmentedRedPaletteColorLookupTableData);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ImportDIB(*image, each.dib.Packed(), each.option);
        EXPECT_EQ(image->GetPhotometric(), each.photometric);
        EXPECT_EQ(FrameOf(*image), each.frame);
        EXPECT_EQ(image->Has(tag::PlanarConfiguration), image->GetPhotometric() == "RGB");
    }
    // Rests on the last case being the palette one. The descriptor holds 3 entries, first index 0
    // and 16 bits; each 8-bit red fills both bytes of its entry, so 32 becomes 32, 32.
    EXPECT_THAT(image->GetAttribute(tag::RedPaletteColorLookupTableDescriptor)->GetData(),
                testing::ElementsAre(3, 0, 0, 0, 16, 0));
    EXPECT_THAT(image->GetAttribute(tag::RedPaletteColorLookupTableData)->GetData(),
                testing::ElementsAre(16, 16, 32, 32, 255, 255));
    EXPECT_FALSE(image->Has(tag::SegmentedRedPaletteColorLookupTableData));
    EXPECT_EQ(image->GetNumberOfFrames(), 1);
}

// A width of 65535 passes the range check and fails for want of data, while 65536 is out of range.
// INT_MIN has no positive counterpart in an int. 0x40000000 colours of 4 bytes make 4294967296,
// which would wrap to 0 in 32 bits.
TEST(DibImport, RefusesABadBitmapAndKeepsTheOldPixels) {
    const std::pair<Dib, Error> cases[] = {
        {{.depth = 1}, Error::UnsupportedBitmapDepth},
        {{.depth = 8, .compression = BI_RLE8}, Error::UnknownImportExportFormat},
        {{.width = -1}, Error::BadPixelData},
        {{.width = 65536}, Error::BadPixelData},
        {{.height = INT_MIN}, Error::BadPixelData},
        {{.headerSize = 12}, Error::BadPixelData},
        {{.headerSize = 0xFFFFFFFF}, Error::ShortPixelData},
        {{.width = 65535, .height = 65535}, Error::ShortPixelData},
        {{.depth = 8, .coloursUsed = 0x40000000}, Error::ShortPixelData},
    };
    const SmartPtr<CMessage> image = Make<CMessage>();
    const Bytes sound = Dib{}.Packed();
    ImportDIB(*image, sound);
    for (const auto& [dib, error] : cases) {
        EXPECT_EQ(ErrorOf([&] { ImportDIB(*image, dib.Packed()); }), error);
    }
    // Tries the lengths 0 to 43 of the 44-byte bitmap; even a missing pad byte is refused.
    for (std::size_t length = 0; length < sound.size(); ++length) {
        EXPECT_EQ(ErrorOf([&] { ImportDIB(*image, std::span(sound).first(length)); }), Error::ShortPixelData);
    }
    EXPECT_EQ(FrameOf(*image), (Bytes{3, 2, 1}));
}

}  // namespace
}  // namespace halvane::test
