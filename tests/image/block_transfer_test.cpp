/*
 * Checks Blt, which copies a rectangle of pixels from one image into another, as a host calls it.
 * Image() builds the operands, and FrameOf() writes an image out and reads it back, so results are
 * judged by the saved pixels. The tests cover clipping, zoom, overlap, planar colour, windowing,
 * and destinations whose pixels cannot be written in place.
 */
#include <gtest/gtest.h>

#include "image/host_image.h"

namespace halvane::test {
namespace {

Value Image(const FrameLayout& layout, const Bytes& pixels, const char* photometric = "MONOCHROME2") {
    // The frame count follows from the data: 12 bytes in a 3 by 2 layout of 8-bit pixels make two
    // frames.
    return HostImage(WithPixels(Described(layout, pixels.size() / layout.FrameSize(), photometric), pixels));
}

Bytes FrameOf(const Value& image, int frame = 1) {
    Files files;
    return BytesIn(files.Read(image.Call("WriteArray", true).Bytes())->GetFrame(frame));
}

Error BltAll(const Value& destination, const Value& source, bool window) {
    // The size of 99 exceeds the images used here, so clipping reduces the copy to what both have.
    return ErrorOf([&] { destination.Call("Blt", source, 0, 0, 0, 0, 99, 99, 0, 0, 1.0, window); });
}

TEST(Blt, CopiesARegionBetweenFramesAndClipsItToBoth) {
    const Value source = Image({3, 2}, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6});
    source.Put("Frame", 2);
    const Value destination = Image({4, 2}, Bytes(16, 9));
    // The first pair of coordinates is in the source, the second in the destination. Frame numbers
    // of 0 mean the current frames, so 2 and 3 come from the source's second frame and land in row
    // 1 from column 1.
    destination.Call("Blt", source, 1, 0, 1, 1, INT32_MAX, INT32_MAX, 0, 0, 1.0, false);
    EXPECT_EQ(FrameOf(destination, 1), (Bytes{9, 9, 9, 9, 9, 2, 3, 9}));

    source.Put("MagnificationMode", 1);
    // At zoom 2 the pixels 5 and 6 become 5 5 6 6 on both rows; starting at column -1 cuts off the
    // first 5, and column 3 keeps its 9.
    destination.Call("Blt", source, 1, 1, -1, 0, 4, 2, 2, 2, 2.0, false);
    EXPECT_EQ(FrameOf(destination, 2), (Bytes{5, 6, 6, 9, 5, 6, 6, 9}));
}

TEST(Blt, CopesWithOverlapAndWithPlanes) {
    const Value image = Image({1, 4}, {1, 2, 3, 4});
    // Moves three rows down by one within the same image. Copying from the top without a buffer
    // would smear the first pixel and give 1 1 1 1.
    image.Call("Blt", image, 0, 0, 0, 1, 1, 3, 0, 0, 1.0, false);
    EXPECT_EQ(FrameOf(image), (Bytes{1, 1, 2, 3}));

    const Value planar = Image({2, 1, 3, 8, true}, {1, 2, 3, 4, 5, 6}, "RGB");
    EXPECT_EQ(BltAll(planar, Image({1, 2, 3}, {10, 20, 30, 40, 50, 60}, "RGB"), false), NoError);
    // Only one pixel fits both shapes. Its samples 10, 20 and 30 go to the start of each plane,
    // and the second column keeps 2, 4 and 6.
    EXPECT_EQ(FrameOf(planar), (Bytes{10, 2, 20, 4, 30, 6}));
}

TEST(Blt, WindowsIntoTheDestinationsDepth) {
    const Value source = Image({2, 1}, {10, 200});
    source.Put("Level", 100);
    source.Put("Width", 20);
    const SmartPtr<CMessage> deep = WithPixels(Described({2, 1, 1, 16}), Bytes(4, 1));
    deep->AddUS(tag::BitsStored, 12);
    const Value destination = HostImage(deep);
    EXPECT_EQ(BltAll(destination, source, false), Error::WindowingRequired);
    EXPECT_EQ(BltAll(destination, source, true), NoError);
    // 10 lies below the window and 200 above it, so they become 0 and the 12-bit maximum 4095,
    // stored little-endian as FF 0F.
    EXPECT_EQ(FrameOf(destination), (Bytes{0, 0, 0xFF, 0x0F}));

    deep->AddUS(tag::PixelRepresentation, 1);
    EXPECT_EQ(BltAll(HostImage(deep), source, true), Error::WindowIntoSignedImage);
}

TEST(Blt, RefusesPixelsThatAreCompressedOrInAFile) {
    const Value source = Image({2, 1}, {1, 2});
    const Value destination = HostImage(WithPixels(Described({2, 1}), {7, 7}), uid::RLELossless);
    EXPECT_EQ(BltAll(destination, source, false), Error::PixelDataCompressed);

    Files files;
    const std::filesystem::path file = files.Save({0, 0, 0, 8, 9});
    // The offset 3.9 is cut to 3, so the frame consists of the file's last two bytes, 8 and 9.
    destination.Call("SetPixelFileExt", file.wstring(), 3.9, 0);
    EXPECT_NE(BltAll(destination, source, false), NoError);
    EXPECT_EQ(FrameOf(destination), (Bytes{8, 9}));

    // Brings the pixels into memory, after which Blt may change them; the file has to keep its
    // bytes.
    destination.Call("DecompressAll");
    EXPECT_EQ(BltAll(destination, source, false), NoError);
    EXPECT_EQ(FrameOf(destination), (Bytes{1, 2}));
    EXPECT_EQ(ReadBytes(file), (Bytes{0, 0, 0, 8, 9}));
}

}  // namespace
}  // namespace halvane::test
