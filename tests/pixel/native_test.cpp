#include <gtest/gtest.h>

#include <algorithm>

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

Bytes Tail(const Bytes& bytes, std::size_t size) {
    return {bytes.end() - size, bytes.end()};
}

/// The value follows the element's length field at the end of the file.
Bytes WrittenValue(CMessage& message) {
    const EncodedDataSet file = EncodeDataSet(message, {.write = {.transferSyntax = uid::ImplicitVRLittleEndian}});
    return Tail(file.bytes, file.bytes.size() - *file.result.pixelDataPosition - 8);
}

class NativePixels : public testing::Test {
protected:
    Files files_;
};

TEST_F(NativePixels, FramesAreCheckedAgainstTheValueInMemoryAndInAFile) {
    const Bytes file = Encoded(*WithPixels(Described({4, 1}, 2), {1, 2, 3, 4, 5, 6}), uid::ExplicitVRLittleEndian);
    for (const PixelMapping mapping : {PixelMapping::Allowed, PixelMapping::Forbidden}) {
        const SmartPtr<CMessage> image = files_.Read(file, mapping);
        EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(image->GetFrame(1)->IsWritable(), mapping == PixelMapping::Forbidden);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(2); }), Error::ShortPixelData);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(0); }), Error::FrameOutOfRange);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(3); }), Error::FrameOutOfRange);
        EXPECT_EQ(ErrorOf([&] { files_.Read({file.begin(), file.end() - 2}, mapping); }), Error::EndOfFile);
    }
    // Pixels of no bytes would let Rows and Columns alone claim the memory of whatever is made from them.
    EXPECT_EQ(ErrorOf([&] { WithPixels(Described({4, 1, 1, 0}), {1, 2, 3, 4})->GetFrame(1); }), Error::BadPixelData);
}

TEST_F(NativePixels, AFrameStaysCachedUntilItIsReleasedOrTheGeometryChanges) {
    const SmartPtr<CMessage> image = WithPixels(Described({2, 1}), {1, 2, 3, 4});
    const CPixelBufferPtr first = image->GetFrame(1);
    EXPECT_EQ(image->GetFrame(1), first);
    image->GetPixelData()->ReleaseFrames(*image);
    EXPECT_NE(image->GetFrame(1), first);
    image->AddUS(tag::Rows, 2);
    EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 2, 3, 4}));
}

TEST_F(NativePixels, AValueThatTheGeometryDoesNotDescribeSurvivesEverySyntaxAsAPeerReadsIt) {
    const Bytes value{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const FrameLayout layouts[] = {{0, 0, 1, 16}, {96, 1, 1, 1}, {2, 1, 1, 16}, {100, 100, 1, 16}, {3, 1, 1, 32}};
    for (const FrameLayout& layout : layouts) {
        SCOPED_TRACE(layout.columns);
        const SmartPtr<CMessage> image = WithPixels(Described(layout), value);
        const Bytes bigEndian = Encoded(*image, uid::ExplicitVRBigEndian);
        EXPECT_EQ(WrittenValue(*files_.Read(bigEndian)), value);

        const std::filesystem::path converted = files_.NewName();
        ASSERT_EQ(RunPeer({"dcmconv", "+te", files_.Save(bigEndian), converted}).status, 0);
        EXPECT_EQ(Tail(ReadBytes(converted), value.size()), value);
        EXPECT_EQ(WrittenValue(*ReadDataSetFile(converted)), value);
    }
}

TEST_F(NativePixels, BytesInBigEndianWordsAreSwapped) {
    const SmartPtr<CMessage> image = WithPixels(Described({3, 1}), {1, 2, 3});
    const std::filesystem::path words = files_.NewName();
    ASSERT_EQ(RunPeer({"dcmconv", "+tb", files_.Save(Encoded(*image, uid::ImplicitVRLittleEndian)), words}).status, 0);
    ASSERT_EQ(Tail(ReadBytes(words), 4), (Bytes{2, 1, 0, 3}));
    EXPECT_EQ(BytesIn(ReadDataSetFile(words)->GetFrame(1)), (Bytes{1, 2, 3}));
}

TEST_F(NativePixels, SingleBitsRunOnFromFrameToFrame) {
    const SmartPtr<CMessage> image = WithPixels(Described({3, 2, 1, 1}, 2), {0b01'000011, 0b1010});
    EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(BytesIn(image->GetFrame(2)), (Bytes{1, 0, 0, 1, 0, 1}));
}

TEST_F(NativePixels, SubsampledColourIsExpandedAndWrittenBackInPairs) {
    const Bytes pairs{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes full{1, 3, 4, 2, 3, 4, 5, 7, 8, 6, 7, 8, 9, 11, 12, 10, 11, 12, 13, 15, 16, 14, 15, 16};
    Bytes padded = pairs;
    padded.resize(full.size());
    const struct {
        const Bytes& stored;
        const char* photometric;
        const Bytes& written;
    } cases[] = {{pairs, "YBR_FULL_422", pairs}, {padded, "YBR_FULL_422", pairs}, {full, "YBR_FULL", full}};
    for (const auto& [stored, photometric, written] : cases) {
        Bytes file = Encoded(*WithPixels(Described({8, 1, 3}, 1, "YBR_FULL_XXX"), stored), uid::ExplicitVRLittleEndian);
        std::ranges::copy(std::string_view("422"), std::ranges::search(file, std::string_view("XXX")).begin());
        const SmartPtr<CMessage> image = files_.Read(file);
        EXPECT_EQ(BytesIn(image->GetFrame(1)), full);
        EXPECT_EQ(image->GetPhotometric(), photometric);
        EXPECT_EQ(WrittenValue(*image), written);
    }
    EXPECT_EQ(WrittenValue(*WithPixels(Described({8, 1, 3}, 1, "YBR_FULL_422"), full)), pairs);
}

TEST_F(NativePixels, FramesInAnyFileAreFoundByOffsetAndStrideAndAreAligned) {
    constexpr std::size_t Offset = 65536 + 101;
    Bytes raw(Offset);
    raw.insert(raw.end(), {1, 2, 3, 4, 0xEE, 5, 6, 7, 8, 0xEE, 9});
    const SmartPtr<CMessage> image = Described({2, 1, 1, 16}, 2);
    image->SetPixelData(MakePixelDataFromFile(files_.Save(raw), Offset, 5));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->GetFrame(1)->Bytes().data()) % 2, 0u);
    EXPECT_EQ(WrittenValue(*image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    image->AddInteger(tag::NumberOfFrames, 3);
    EXPECT_EQ(ErrorOf([&] { image->GetFrame(3); }), Error::ShortPixelData);
    image->AddInteger(tag::NumberOfFrames, 1 << 30);
    EXPECT_EQ(ErrorOf([&] { WrittenValue(*image); }), Error::Text);
}

}  // namespace
}  // namespace halvane::test
