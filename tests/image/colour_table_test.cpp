/*
 * Sets a colour table on a host image through its automation properties, then checks the exported
 * colours and the table as it reads back.
 */
#include <gtest/gtest.h>

#include "image/host_image.h"

namespace halvane::test {
namespace {

/// Blue, green and red of a black and a white pixel, as they are exported.
Bytes Shown(const Value& image) {
    // One row of two pixels takes 6 bytes and is padded to 8, so the last two bytes are dropped.
    const Bytes bitmap = image.Call("ArrayExport", "DIB").Bytes();
    return {bitmap.end() - 8, bitmap.end() - 2};
}

TEST(ColourTable, ColoursTheImageAndReadsBackAsItWasSet) {
    const Value image = HostImage(WithPixels(Described({2, 1}), {0, 255}));
    image.Put("Level", 128);
    // This window puts the stored 0 on the first table entry and 255 on the last.
    image.Put("Width", 100);
    EXPECT_TRUE(image.Get("ColourTable").IsNull());

    const std::vector<int> blueToYellow{0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0};
    const Variant table = MakeArray(VT_I4, {{1, 3}, {1, 2}});
    std::ranges::copy(blueToYellow, SafeArray(table).Elements<int>().begin());
    image.Put("ColourTable", table);
    EXPECT_EQ(Shown(image), (Bytes{255, 0, 0, 0, 255, 255}));
    EXPECT_EQ(ErrorOf([&] { image.Put("ColourTable", "blue"); }), Error::InvalidVariant);
    EXPECT_EQ(image.Get("ColourTable").Array<int>(), blueToYellow);

    // Single values become grey triples and keep their low 16 bits: -1 gives 0xFFFF and 0x10000
    // gives 0.
    image.Put("ColourTable", MakeArray<int>(std::vector{-1, 0x10000}));
    EXPECT_EQ(Shown(image), (Bytes{255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(image.Get("ColourTable").Array<int>(), (std::vector{0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0}));

    image.Put("ColourTable", Variant());
    EXPECT_TRUE(image.Get("ColourTable").IsNull());
}

}  // namespace
}  // namespace halvane::test
