/*
 * Fills DicomImages collections from sample files and checks what adding, finding and joining do
 * to the list, and that refused calls leave it as it was. Joining is tested through MakeMultiFrame
 * on a list and, for single-bit pixels, through JoinAsFrames on bare messages.
 */
#include "image/dicom_images.h"

#include <gtest/gtest.h>

#include "image/multi_frame.h"
#include "pixel/images.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

Value ListOf(std::initializer_list<const char*> samples) {
    Value list = Create("DicomImages");
    for (const char* sample : samples) {
        list.Call("ReadFile", SampleFile(sample).wstring());
    }
    return list;
}

void SetPosition(const Value& image, const char* position) {
    image.Get("Attributes").Call("Add", 0x0020, 0x0032, position);
}

TEST(DicomImages, AddsACopyThatSharesTheDataButNotTheDisplay) {
    const Value original = Create("DicomImage");
    original.Put("Level", 7);
    original.Put("Tag", "mine");
    original.Put("Plane", 2);
    const Value list = ListOf({"MR_small.dcm"});
    // The first Add places the object itself at 2; as it is then in the list, the second places a
    // copy at 3.
    list.Call("Add", original);
    list.Call("Add", original);

    const Value copy = list.Get("Item", 3);
    // Both changes come after the copying: the level is the copy's own and stays 7, while the name
    // lives in the shared data set and shows through both. Plane is not carried over and starts at
    // 0.
    original.Put("Level", 8);
    original.Put("Name", "Shared");
    EXPECT_EQ(copy.Get("Level").Long(), 7);
    EXPECT_EQ(copy.Get("Tag").Text(), "mine");
    EXPECT_EQ(copy.Get("Plane").Long(), 0);
    EXPECT_EQ(copy.Get("Name").Text(), "Shared");

    EXPECT_EQ(list.Call("IndexOf", copy).Long(), 3);
    EXPECT_EQ(list.Call("IndexOf", original).Long(), 2);
    EXPECT_EQ(list.Call("IndexOf", Create("DicomImage")).Long(), 0);
}

TEST(DicomImages, WrapsADataSetAndRefusesAnythingElse) {
    const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile("MR_small.dcm").wstring());
    const Value list = Create("DicomImages");
    list.Call("Add", dataSet);
    EXPECT_EQ(list.Get("Item", dataSet.Get("InstanceUID")).Get("Width").Long(), 1600);

    EXPECT_EQ(ErrorOf([&] { list.Call("Add", dataSet.Get("Attributes")); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { list.Call("IndexOf", dataSet); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { list.Call("ReadFile", "no such file"); }), Error::OpenForReading);
    EXPECT_EQ(ErrorOf([&] { list.Call("Move", 1, 2); }), Error::SubscriptOutOfRange);
    EXPECT_EQ(list.Items().size(), 1U);
}

TEST(DicomImages, MakesAMultiFrameFromSourcesInAnySyntax) {
    const Value list = ListOf({"MR_small_RLE.dcm", "MR_small_bigendian.dcm", "MR_small.dcm"});
    const Value source = list.Get("Item", 3);
    // The two positions are 3 and 4 apart on two axes, so their distance is 5, the slice spacing
    // expected below.
    SetPosition(list.Get("Item", 1), "1\\1\\1");
    SetPosition(list.Get("Item", 2), "1\\4\\5");

    const Value joined = list.Call("MakeMultiFrame", true);
    // The joined images leave the list, yet source stays readable because it holds its own
    // reference.
    EXPECT_EQ(list.Get("Count").Long(), 0);
    EXPECT_NE(joined.Get("InstanceUID").Text(), source.Get("InstanceUID").Text());

    const Bytes frame = source.Get("Pixels").Bytes();
    Bytes expected;
    // The three samples hold the same picture in different encodings, so decoding gives the same
    // frame three times.
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(joined.Get("Pixels").Bytes(), expected);

    const TempFolder folder;
    joined.Call("WriteFile", (folder / "joined.dcm").wstring(), true);
    const std::string dump = RunPeer({"dcmdump", folder / "joined.dcm"}).output;
    for (const char* line : {"(0028,0008) IS [3]", "(0028,0009) AT (0018,1063)", "(0018,1063) DS [100.000000]",
                             "(0018,0088) DS [5.000000]"}) {
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    }
}

TEST(DicomImages, AMultiFrameThatFailsRemovesNothing) {
    EXPECT_EQ(ErrorOf([] { ListOf({}).Call("MakeMultiFrame", true); }), Error::NoImagesForMultiFrame);

    const std::pair<const char*, Error> cases[] = {
        {"CT_small.dcm", Error::BadPixelData},
        {"rtplan.dcm", Error::NoPixelData},
        {"MR_small_jp2klossless.dcm", Error::UnsupportedTransferSyntax},
    };
    for (const auto& [second, error] : cases) {
        // The first image can be joined and the second cannot. Both must still be listed
        // afterwards, so sources may be removed only once the join has succeeded.
        const Value list = ListOf({"MR_small.dcm", second});
        EXPECT_EQ(ErrorOf([&] { list.Call("MakeMultiFrame", true); }), error);
        EXPECT_EQ(list.Get("Count").Long(), 2);
    }
}

TEST(DicomImages, SingleBitFramesAreJoinedWithoutGaps) {
    const FrameLayout layout{.columns = 3, .rows = 2, .bitsAllocated = 1};
    // Each frame has 6 bits, first pixel lowest. The second starts at bit 6 of the first byte: its
    // low bits 10 go above 100001, giving 10100001, and its remaining 0101 goes into the next
    // byte.
    const SmartPtr<CMessage> sources[] = {WithPixels(Described(layout), {0b100001, 0}),
                                          WithPixels(Described(layout), {0b010110, 0})};
    const Bytes file = Encoded(*JoinAsFrames(sources), "1.2.840.10008.1.2.1");
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0b10100001, 0b0101}));
}

}  // namespace
}  // namespace halvane::test
