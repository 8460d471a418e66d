/*
 * Checks uncompressed pixels: how frames are cut from a value, how the value is written in each
 * syntax, and how one that is too short is refused. WithValue forges a file around any value and
 * WrittenValue extracts what the writer made of an image, so both directions can be compared byte
 * for byte. ShortOfTheirFrames supplies the refused images to two tests, one over the syntaxes and
 * one over the destinations. Where our own reader and writer could share a mistake, the DCMTK
 * tools act as a second opinion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "codec/bytes.h"
#include "frame/uids.h"
#include "pixel/images.h"
#include "platform/global_memory.h"
#include "platform/system_error.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

// The size must not exceed that of the bytes, or the range would begin before them.
Bytes Tail(const Bytes& bytes, std::size_t size) {
    return {bytes.end() - size, bytes.end()};
}

/// A file of the data set with a value that the writer would not take from it.
Bytes WithValue(CMessage& message, const Bytes& value) {
    // The message must have no pixels of its own, since the element is appended behind whatever
    // the writer produced. The length field is taken from the value, not from Rows and Columns, so
    // the two may disagree.
    Bytes file = Encoded(message, uid::ExplicitVRLittleEndian);
    const Bytes header{0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0};
    const auto length = static_cast<std::uint32_t>(value.size());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), BytesOf(length).begin(), BytesOf(length).end());
    file.insert(file.end(), value.begin(), value.end());
    return file;
}

/// The value follows the element's length field at the end of the file.
Bytes WrittenValue(CMessage& message) {
    // In implicit VR the element header is a 4-byte tag and a 4-byte length, hence the 8. Pixel
    // Data must be present and be the last element, because everything behind the header is
    // returned.
    const EncodedDataSet file = EncodeDataSet(message, {.write = {.transferSyntax = uid::ImplicitVRLittleEndian}});
    return Tail(file.bytes, file.bytes.size() - *file.result.pixelDataPosition - 8);
}

class NativePixels : public testing::Test {
protected:
    Files files_;
};

TEST_F(NativePixels, FramesAreCheckedAgainstTheValueInMemoryAndInAFile) {
    // Two frames of 4 bytes are declared but 6 bytes are stored: frame 1 is whole and frame 2 has
    // half its bytes.
    const Bytes file = WithValue(*Described({4, 1}, 2), {1, 2, 3, 4, 5, 6});
    for (const PixelMapping mapping : {PixelMapping::Allowed, PixelMapping::Forbidden}) {
        const SmartPtr<CMessage> image = files_.Read(file, mapping);
        EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 2, 3, 4}));
        // With mapping allowed the frame is a read-only view of the file, and otherwise it is
        // memory that may be changed.
        EXPECT_EQ(image->GetFrame(1)->IsWritable(), mapping == PixelMapping::Forbidden);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(2); }), Error::ShortPixelData);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(0); }), Error::FrameOutOfRange);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(3); }), Error::FrameOutOfRange);
        // Without its last 2 bytes the file holds 4 of the 6 that the length field promises, which
        // already fails while reading.
        EXPECT_EQ(ErrorOf([&] { files_.Read({file.begin(), file.end() - 2}, mapping); }), Error::EndOfFile);
    }
    // Pixels of no bytes would let Rows and Columns alone claim the memory of whatever is made from them.
    EXPECT_EQ(ErrorOf([&] { WithPixels(Described({4, 1, 1, 0}), {1, 2, 3, 4})->GetFrame(1); }), Error::BadPixelData);
}

TEST_F(NativePixels, AFrameStaysCachedUntilItIsReleasedOrTheGeometryChanges) {
    const SmartPtr<CMessage> image = WithPixels(Described({2, 1}), {1, 2, 3, 4});
    // Holding on to this buffer keeps its address in use, so the buffer made after ReleaseFrames
    // cannot be equal to it by chance.
    const CPixelBufferPtr first = image->GetFrame(1);
    EXPECT_EQ(image->GetFrame(1), first);
    image->GetPixelData()->ReleaseFrames(*image);
    EXPECT_NE(image->GetFrame(1), first);
    // The frame grows from 2 * 1 to 2 * 2 bytes, so a cached frame of the old size would be wrong.
    image->AddUS(tag::Rows, 2);
    EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 2, 3, 4}));
}

TEST_F(NativePixels, AValueThatTheGeometryDoesNotDescribeSurvivesEverySyntaxAsAPeerReadsIt) {
    const Bytes value{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Against the 12 bytes of the value, these frames take 0 bytes, 96 bits = 12 bytes, 4 bytes
    // and 12 bytes.
    const FrameLayout layouts[] = {{0, 0, 1, 16}, {96, 1, 1, 1}, {2, 1, 1, 16}, {3, 1, 1, 32}};
    for (const FrameLayout& layout : layouts) {
        SCOPED_TRACE(layout.columns);
        const SmartPtr<CMessage> image = WithPixels(Described(layout), value);
        const Bytes bigEndian = Encoded(*image, uid::ExplicitVRBigEndian);
        EXPECT_EQ(WrittenValue(*files_.Read(bigEndian)), value);

        const std::filesystem::path converted = files_.NewName();
        // Swapping by the wrong word size would undo itself when we read our own file, so the peer
        // converts the big-endian file to little endian as well and must arrive at the same value.
        ASSERT_EQ(RunPeer({"dcmconv", "+te", files_.Save(bigEndian), converted}).status, 0);
        EXPECT_EQ(Tail(ReadBytes(converted), value.size()), value);
        EXPECT_EQ(WrittenValue(*ReadDataSetFile(converted)), value);
    }
}

TEST_F(NativePixels, BytesInBigEndianWordsAreSwapped) {
    const SmartPtr<CMessage> image = WithPixels(Described({3, 1}), {1, 2, 3});
    const std::filesystem::path words = files_.NewName();
    // Implicit VR makes the pixels 16-bit words even though the samples are bytes. The value is
    // padded to {1, 2, 3, 0}, and the peer's swap turns it into {2, 1, 0, 3}, which the reader has
    // to reverse.
    ASSERT_EQ(RunPeer({"dcmconv", "+tb", files_.Save(Encoded(*image, uid::ImplicitVRLittleEndian)), words}).status, 0);
    ASSERT_EQ(Tail(ReadBytes(words), 4), (Bytes{2, 1, 0, 3}));
    EXPECT_EQ(BytesIn(ReadDataSetFile(words)->GetFrame(1)), (Bytes{1, 2, 3}));
}

TEST_F(NativePixels, SingleBitsRunOnFromFrameToFrame) {
    // A frame takes 3 * 2 = 6 bits, lowest bit first, and is expanded to one byte for each pixel.
    // Frame 2 begins inside the first byte: its bits 6 and 7 give 1, 0, and the low four bits of
    // 0b1010 give 0, 1, 0, 1.
    const SmartPtr<CMessage> image = WithPixels(Described({3, 2, 1, 1}, 2), {0b01'000011, 0b1010});
    EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(BytesIn(image->GetFrame(2)), (Bytes{1, 0, 0, 1, 0, 1}));
}

TEST_F(NativePixels, SubsampledColourIsExpandedAndWrittenBackInPairs) {
    // Two pixels share their colour: 1, 2, 3, 4 holds the luminances 1 and 2 with the chroma 3, 4
    // and expands to 1, 3, 4 and 2, 3, 4. Eight pixels therefore take 16 bytes as pairs and 24 in
    // full.
    const Bytes pairs{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes full{1, 3, 4, 2, 3, 4, 5, 7, 8, 6, 7, 8, 9, 11, 12, 10, 11, 12, 13, 15, 16, 14, 15, 16};
    Bytes padded = pairs;
    // The padded value is as long as the full one but has zeros after the pairs, so length alone
    // cannot tell the two apart.
    padded.resize(full.size());
    const struct {
        const Bytes& stored;
        const char* photometric;
        const Bytes& written;
    } cases[] = {{pairs, "YBR_FULL_422", pairs}, {padded, "YBR_FULL_422", pairs}, {full, "YBR_FULL", full}};
    for (const auto& [stored, photometric, written] : cases) {
        // All three files carry the label YBR_FULL_422. The one that turns out to hold full
        // samples is relabelled YBR_FULL and written in full.
        const SmartPtr<CMessage> image = files_.Read(WithValue(*Described({8, 1, 3}, 1, "YBR_FULL_422"), stored));
        EXPECT_EQ(BytesIn(image->GetFrame(1)), full);
        EXPECT_EQ(image->GetPhotometric(), photometric);
        EXPECT_EQ(WrittenValue(*image), written);
    }
    // The same 24 bytes given in memory are taken as expanded samples under a 4:2:2 label, so the
    // writer reduces them to pairs.
    EXPECT_EQ(WrittenValue(*WithPixels(Described({8, 1, 3}, 1, "YBR_FULL_422"), full)), pairs);
}

TEST_F(NativePixels, FramesInAnyFileAreFoundByOffsetAndStrideAndAreAligned) {
    // Windows maps views at multiples of 64 KB, so the view has to start before the pixels and
    // skip the rest. The odd remainder also leaves the first frame at an odd address in the file,
    // where 16-bit samples would not be aligned.
    constexpr std::size_t Offset = 65536 + 101;
    Bytes raw(Offset);
    raw.insert(raw.end(), {1, 2, 3, 4, 0xEE, 5, 6, 7, 8, 0xEE, 9});
    const SmartPtr<CMessage> image = Described({2, 1, 1, 16}, 2);
    // The stride of 5 runs from one frame's start to the next. A frame has 4 bytes, so the 0xEE
    // between frames must not reach the written value.
    image->SetPixelData(MakePixelDataFromFile(files_.Save(raw), Offset, 5));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->GetFrame(1)->Bytes().data()) % 2, 0u);
    EXPECT_EQ(WrittenValue(*image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // Frame 3 would start at byte 10 of the 11 that follow the offset, where a single byte is
    // left.
    image->AddInteger(tag::NumberOfFrames, 3);
    EXPECT_EQ(ErrorOf([&] { image->GetFrame(3); }), Error::ShortPixelData);
    // 2^30 frames of 4 bytes make 2^32 bytes, one more than a 32-bit length field can express.
    image->AddInteger(tag::NumberOfFrames, 1 << 30);
    EXPECT_EQ(ErrorOf([&] { WrittenValue(*image); }), Error::Text);
}

/// Pixels that frame access refuses, and what it is that a write raises for them.
struct Refused {
    const char* what;
    SmartPtr<CMessage> image;
    Error error;
};

// Values read from files may stay in them, so the Files object has to outlive the returned images.
std::vector<Refused> ShortOfTheirFrames(Files& files) {
    const Bytes frameAndAHalf{1, 2, 3, 4, 5, 6};
    // Eight pixels take 16 bytes as pairs, so 24 bytes are one and a half frames.
    const Bytes pairsAndAHalf(24, 7);
    const SmartPtr<CMessage> withIcon = Described({4, 1});
    withIcon->SetSingleItemSequence(tag::IconImageSequence, WithPixels(Described({4, 1}, 3), frameAndAHalf));
    return {
        {"1.5 of 3 frames", WithPixels(Described({4, 1}, 3), frameAndAHalf), Error::ShortPixelData},
        {"1.5 of 3 frames left in a file", files.Read(WithValue(*Described({4, 1}, 3), frameAndAHalf)),
         Error::ShortPixelData},
        {"a few words of a large frame", WithPixels(Described({100, 100, 1, 16}), frameAndAHalf),
         Error::ShortPixelData},
        {"1.5 of 3 frames that are rendered in another order", WithPixels(Described({1, 1, 3}, 3, "BGR"), {1, 2, 3, 4}),
         Error::ShortPixelData},
        {"the bits of 1.5 frames", WithPixels(Described({3, 2, 1, 1}, 2), {0b01'000011}), Error::ShortPixelData},
        {"the 4:2:2 pairs of 1.5 frames",
         files.Read(WithValue(*Described({8, 1, 3}, 2, "YBR_FULL_422"), pairsAndAHalf)), Error::ShortPixelData},
        {"frames of 4 GB", WithPixels(Described({65535, 65535, 1, 16}), frameAndAHalf), Error::Text},
        {"an icon of 1.5 of 3 frames", withIcon, Error::ShortPixelData},
    };
}

TEST_F(NativePixels, AValueShortOfItsFramesIsRefusedInEverySyntax) {
    for (const auto& [what, image, error] : ShortOfTheirFrames(files_)) {
        SCOPED_TRACE(what);
        // The image with an icon has no pixels at its top level, and the one with frames of over 4
        // GB fails for its size and not for missing data, so neither is asked for its last frame.
        if (image->GetPixelData() && error == Error::ShortPixelData) {
            EXPECT_EQ(ErrorOf([&] { image->GetFrame(image->GetNumberOfFrames()); }), error);
        }
        for (const char* syntax :
             {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian, uid::RLELossless,
              uid::JPEGLosslessFirstOrder, uid::JPEGBaseline, uid::JPEGExtended}) {
            SCOPED_TRACE(syntax);
            EXPECT_EQ(ErrorOf([&] { EncodeDataSet(*image, {.write = {.transferSyntax = syntax}}); }), error);
            // Counting must fail like encoding, or a caller would learn a size for a data set that
            // cannot be written.
            EXPECT_EQ(ErrorOf([&] { CountDataSet(*image, {.write = {.transferSyntax = syntax}}); }), error);
        }
    }
}

TEST_F(NativePixels, AValueShortOfItsFramesReachesNoDestination) {
    for (const auto& [what, image, error] : ShortOfTheirFrames(files_)) {
        for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::RLELossless}) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(syntax);
            const StoreOptions options{.write = {.transferSyntax = syntax}};
            const TempFolder folder;
            const std::filesystem::path file = folder / "precious.dcm";
            WriteText(file, "precious");
            EXPECT_EQ(ErrorOf([&] { WriteDataSetFile(*image, file.wstring(), options); }), error);
            EXPECT_EQ(ReadText(file), "precious");
            // A single entry means that no temporary file was left beside the old one.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

            CInterfacePtr<IStream> stream;
            Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
            EXPECT_EQ(ErrorOf([&] { WriteDataSetStream(*image, stream.Get(), options); }), error);
            ULARGE_INTEGER written{};
            // The end position is the stream's size, so 0 shows that not even the elements before
            // the pixels were written.
            Check(stream->Seek({}, STREAM_SEEK_END, &written));
            EXPECT_EQ(written.QuadPart, 0u);

            const GlobalMemory block = AllocateGlobalMemory(1 << 16);
            EXPECT_EQ(ErrorOf([&] { WriteDataSetMemory(*image, {block.get()}, 1 << 16, options); }), error);
            EXPECT_TRUE(std::ranges::all_of(LockedGlobalMemory(block.get()).Bytes(),
                                            [](std::uint8_t byte) { return byte == 0; }));
            // The error must come even when no block is given.
            EXPECT_EQ(ErrorOf([&] { WriteDataSetMemory(*image, {}, 0, options); }), error);
        }
    }

    // Nor does it when it is the file that the value stays in.
    const std::filesystem::path file = files_.Save(WithValue(*Described({4, 1}, 3), {1, 2, 3, 4, 5, 6}));
    // The bytes are noted before the image is read, because source and destination are the same
    // file and a failed write must leave it as it was.
    const Bytes stored = ReadBytes(file);
    EXPECT_EQ(ErrorOf([&] { WriteDataSetFile(*ReadDataSetFile(file), file.wstring(), {}); }), Error::ShortPixelData);
    EXPECT_EQ(ReadBytes(file), stored);
}

TEST_F(NativePixels, WhatIsNotShortOfItsFramesIsStillWritten) {
    const Bytes paddedFrames{1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    // Float pixels have an element of their own, (7FE0,0008). Its 8 bytes are fewer than the 12
    // that the layout asks for, but no frames are cut from it, so the write must not be refused.
    SmartPtr<CMessage> floats = Described({4, 1}, 3);
    floats->SetAttribute(Make<CDataElement>(Tag{0x7FE0, 0x0008}, VR::OF, std::string(8, 'f')));
    const char* const native[] = {uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian};
    const char* const all[] = {uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian, uid::RLELossless};
    // The checks after the loop pick rows 0 and 4 by index, so the order of this table matters.
    const struct {
        const char* what;
        SmartPtr<CMessage> image;
        std::span<const char* const> syntaxes;
    } cases[] = {
        {"3 frames and a padding byte", WithPixels(Described({3, 1}, 3), paddedFrames), all},
        {"bytes that no rows and columns describe", WithPixels(Described({0, 0}, 3), {1, 2}), native},
        {"float pixels, which frames do not come from", floats, all},
        {"compressed frames", ReadDataSetFile(SampleFile("MR_small_RLE.dcm")), all},
        {"4:2:2 pairs that a host has given", WithPixels(Described({8, 1, 3}, 2, "YBR_FULL_422"), Bytes(32, 9)),
         native},
    };
    for (const auto& [what, image, syntaxes] : cases) {
        for (const char* syntax : syntaxes) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(syntax);
            EXPECT_EQ(files_.Read(Encoded(*image, syntax))->GetElementCount(), image->GetElementCount());
        }
    }
    // Three frames of 3 bytes need 9 bytes, and the tenth has to survive the write as well.
    EXPECT_EQ(WrittenValue(*cases[0].image), paddedFrames);
    // Pairs cannot be expanded, so they are not compressed either.
    EXPECT_EQ(ErrorOf([&] { Encoded(*cases[4].image, uid::RLELossless); }), Error::ShortPixelData);
}

}  // namespace
}  // namespace halvane::test
