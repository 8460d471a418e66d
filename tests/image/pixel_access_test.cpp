/*
 * Drives the image objects as a host does, by method and property name, to read, replace and write
 * pixels. The fixture saves a message to a file and opens it, so that the tests can compare the
 * pixels in memory, the data set written from them and the file on disk, which must stay as it
 * was. The later tests deal with sizes and offsets at the limits of memory and of 32 bits, and
 * with cutting a data set into chunks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "codec/bytes.h"
#include "frame/uids.h"
#include "pixel/images.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

std::int64_t AddressOf(const std::uint8_t* bytes) {
    return reinterpret_cast<std::intptr_t>(bytes);
}

class PixelAccess : public testing::Test {
protected:
    // Each call puts its new file in file_, so a test that looks there sees the file opened last.
    Value Open(const SmartPtr<CMessage>& message, const char* syntax = uid::ExplicitVRLittleEndian) {
        file_ = files_.Save(Encoded(*message, syntax));
        return Create("DicomImages").Call("ReadFile", file_.wstring());
    }

    // Goes through a written data set and reads that back, so it shows what a save would hold.
    // Frames count from 1.
    Bytes WrittenFrame(const Value& image, int frame) {
        return BytesIn(files_.Read(image.Call("WriteArray", true).Bytes())->GetFrame(frame));
    }

    Files files_;
    std::filesystem::path file_;
};

TEST_F(PixelAccess, CopyPixelBufferFillsOneFrameOfAWritableCopy) {
    // The copy starts at the 9, steps back 8 bytes for each row and on 4 bytes for each pixel, as
    // in a bitmap stored bottom up. Eight-bit colour is turned from blue first to red first: 9,
    // 10, 11 become 11, 10, 9. Samples of 16 or 32 bits keep their order.
    const Bytes source{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        FrameLayout layout;
        const char* photometric;
        Bytes expected;
    } cases[] = {
        {{1, 2, 1, 32}, "MONOCHROME2", {9, 10, 11, 12, 1, 2, 3, 4}},
        {{2, 2, 3}, "RGB", {11, 10, 9, 15, 14, 13, 3, 2, 1, 7, 6, 5}},
        {{2, 2, 3, 8, true}, "RGB", {11, 15, 3, 7, 10, 14, 2, 6, 9, 13, 1, 5}},
        {{1, 2, 3, 16}, "RGB", {9, 10, 11, 12, 13, 14, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [layout, photometric, expected] : cases) {
        for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::RLELossless}) {
            if (layout.planar && !IsNativeTransferSyntax(syntax)) {
                continue;  // it would be written interleaved
            }
            // All bytes start as 77, so a write to the wrong frame or through to the file would
            // show.
            const Bytes old(expected.size(), 77);
            const Value image = Open(WithPixels(Described(layout, 2, photometric), Bytes(2 * old.size(), 77)), syntax);
            image.Call("CopyPixelBuffer", AddressOf(&source[8]), 2, -8, 4);
            EXPECT_EQ(WrittenFrame(image, 1), old);
            EXPECT_EQ(WrittenFrame(image, 2), expected);
            EXPECT_EQ(BytesIn(ReadDataSetFile(file_)->GetFrame(2)), old);
            EXPECT_EQ(ErrorOf([&] { image.Call("CopyPixelBuffer", AddressOf(&source[8]), 3, -8, 4); }),
                      Error::FrameOutOfRange);
        }
    }
}

TEST_F(PixelAccess, PixelAddressIsWritableAndStaysPut) {
    const SmartPtr<CMessage> message = WithPixels(Described({3, 1}, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Value compressed = Open(message, uid::RLELossless);
    EXPECT_EQ(ErrorOf([&] { compressed.Get("PixelAddress"); }), Error::PixelDataCompressed);
    compressed.Call("DecompressAll");

    // Both images are open before the loop begins, so file_ is by then the uncompressed file,
    // whose frame 2 is checked below.
    for (const Value& image : {compressed, Open(message)}) {
        const auto address = image.Get("PixelAddress").As<std::int64_t>();
        // Byte 4 is the middle pixel of frame 2. The write bypasses the image, which is then told
        // of it by PixelsModified.
        reinterpret_cast<std::uint8_t*>(address)[4] = 50;
        image.Call("PixelsModified");
        EXPECT_EQ(image.Get("Pixels").Bytes(), (Bytes{1, 2, 3, 4, 50, 6, 7, 8, 9}));
        EXPECT_EQ(image.Get("PixelAddress").As<std::int64_t>(), address);
    }
    EXPECT_EQ(BytesIn(ReadDataSetFile(file_)->GetFrame(2)), (Bytes{4, 5, 6}));
    EXPECT_EQ(ErrorOf([] { Create("DicomImage").Get("PixelAddress"); }), Error::NoPixelData);
}

TEST_F(PixelAccess, PixelsAreReplacedOnlyOnSuccess) {
    const Value image = Open(WithPixels(Described({2, 1}, 2), {1, 2, 3, 4}));
    // These four attempts fail in different ways, and the pixels are compared only after the last,
    // so none of them may have changed anything.
    EXPECT_NE(ErrorOf([&] { image.Put("Pixels", "text"); }), NoError);
    EXPECT_EQ(ErrorOf([&] { image.Put("Pixels", Variant::Null()); }), Error::BadPixelData);
    EXPECT_EQ(ErrorOf([&] { image.Call("AllocatePixelSpace", -1); }), Error::MemoryLimitExceeded);
    EXPECT_EQ(ErrorOf([&] { image.Call("SetPixelFile", files_.NewName().wstring(), 0, 0); }), Error::OpenForReading);
    EXPECT_EQ(image.Get("Pixels").Bytes(), (Bytes{1, 2, 3, 4}));

    const Bytes other{9, 8, 7, 6};
    image.Put("Pixels", MakeArray(std::span(other)));
    EXPECT_EQ(image.Get("Pixels").Bytes(), other);
    // Reading starts at byte 1 and moves on by 3 to the next row, here also the next frame: 11, 12
    // from byte 1 and 13, 14 from byte 4.
    image.Call("SetPixelFile", files_.Save({0, 11, 12, 0, 13, 14}).wstring(), 1, 3);
    EXPECT_EQ(image.Get("Pixels").Bytes(), (Bytes{11, 12, 13, 14}));
    image.Call("AllocatePixelSpace", 4);
    EXPECT_EQ(image.Get("Pixels").Bytes(), Bytes(4));
}

TEST_F(PixelAccess, CountlessFramesOfNoPixelsAreNoPixels) {
    // Zero columns make the total zero however many frames there are, so the huge count must not
    // lead to a huge allocation or a long loop.
    const Value image = Open(WithPixels(Described({0, 10}, std::numeric_limits<std::int32_t>::max()), {1, 2}));
    EXPECT_THAT(image.Get("Pixels").Bytes(), testing::IsEmpty());
}

TEST_F(PixelAccess, SetPixelFileExtReachesBeyondFourGigabytes) {
    // Cut to 32 bits this would be 3, where the file holds only zeros. A double carries it
    // exactly, as it does whole numbers up to 2^53.
    constexpr std::int64_t Offset = (std::int64_t{1} << 32) + 3;
    const std::filesystem::path file = files_.Save({});
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(file, std::ios::binary).seekp(Offset) << "ab";

    const Value image = Open(WithPixels(Described({2, 1}), {1, 2}));
    image.Call("SetPixelFileExt", file.wstring(), static_cast<double>(Offset), 0);
    EXPECT_EQ(image.Get("Pixels").Bytes(), (Bytes{'a', 'b'}));
    EXPECT_EQ(ErrorOf([&] { image.Call("SetPixelFileExt", file.wstring(), 1e30, 0); }), Error::BadPixelData);
}

/// Frames that a file holds, all zero, as a sparse file holds them: they take no room on the disk.
std::filesystem::path SparseImage(Files& files, const FrameLayout& layout, int frames) {
    // Only the data set without pixels is encoded in memory; the header of the pixel element is
    // added by hand and the pixels themselves come from lengthening the file.
    Bytes bytes = Encoded(*Described(layout, frames), uid::ExplicitVRLittleEndian);
    // Both sizes used below, 1.2 and 2 billion bytes, fit in 32 bits.
    const auto length = static_cast<std::uint32_t>(layout.PixelCount() * layout.BytesPerPixel() * frames);
    const Bytes header{0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0};
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), BytesOf(length).begin(), BytesOf(length).end());
    const std::filesystem::path file = files.Save(bytes);
    std::filesystem::resize_file(file, bytes.size() + length);
    return file;
}

// Only a 32-bit module runs out of address space at these sizes: a 64-bit one would give them.
TEST_F(PixelAccess, PixelsForWhichTheAddressSpaceHasNoRoomAreBeyondTheMemoryLimit) {
    if (sizeof(void*) == 8) {
        GTEST_SKIP();
    }
    // The first case needs 1.2 billion bytes in one piece for a single frame. In the second a
    // frame is only 20 million bytes, but the array of all hundred needs two billion.
    const struct {
        const char* fault;
        FrameLayout layout;
        int frames;
    } cases[] = {
        {"the view of a frame", {20000, 60000}, 1},
        {"the array of all frames", {20000, 1000}, 100},
    };
    for (const auto& [fault, layout, frames] : cases) {
        SCOPED_TRACE(fault);
        const std::filesystem::path file = SparseImage(files_, layout, frames);
        EXPECT_EQ(ErrorOf([&] { Create("DicomImages").Call("ReadFile", file.wstring()).Get("Pixels"); }),
                  Error::MemoryLimitExceeded);
    }
}

// Copies the chunks out of the returned array, so that they outlast it.
std::vector<Bytes> Chunks(const Value& image, const char* syntax, long size) {
    const Value result = image.Call("MakeChunks", 1, syntax, Variant(), size);
    const SafeArray array(result);
    std::vector<Bytes> chunks;
    for (const Variant& chunk : array.Elements<Variant>()) {
        chunks.push_back(Value(chunk).Bytes());
    }
    return chunks;
}

TEST_F(PixelAccess, TheFirstChunkOfACompressedImageIsAWholeDataSet) {
    const Value image = Open(ReadDataSetFile(SampleFile("MR_small.dcm")));
    const Bytes whole = image.Call("WriteArray", true, uid::JPEGLossless).Bytes();
    const std::vector<Bytes> chunks = Chunks(image, uid::JPEGLossless, 1000);
    const SmartPtr<CMessage> first = files_.Read(chunks.front());
    // This is the 1000 asked for less 40; a size of 39, tried at the end, is refused.
    EXPECT_EQ(first->GetPixelData()->GetCompressedFrame(*first, 1)->Size(), 960U);
    Bytes rest;
    for (const Bytes& chunk : std::span(chunks).subspan(1)) {
        rest.insert(rest.end(), chunk.begin(), chunk.end());
    }
    // Only the length of the first chunk counts here: the others, joined, must continue the whole
    // data set exactly where it ends.
    EXPECT_EQ(rest, Bytes(whole.begin() + std::ssize(chunks.front()), whole.end()));

    EXPECT_THAT(Chunks(image, uid::JPEGLossless, INT32_MAX), testing::ElementsAre(whole));
    // Without compression the first chunk is simply the beginning of the written data set.
    const Bytes native = Chunks(image, uid::ExplicitVRLittleEndian, 1000).front();
    EXPECT_TRUE(std::equal(native.begin(), native.end(), image.Call("WriteArray", true).Bytes().begin()));
    EXPECT_EQ(ErrorOf([&] { Chunks(image, uid::JPEGLossless, 39); }), Error::Text);
}

}  // namespace
}  // namespace halvane::test
