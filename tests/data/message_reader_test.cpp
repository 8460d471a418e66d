#include "data/message_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/dicom_data_sets.h"
#include "data/element_header.h"
#include "data/encoded.h"
#include "data/sources.h"
#include "frame/uids.h"
#include "pixel/pixel_data.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

const std::string Implicit = uid::ImplicitVRLittleEndian;
const std::string BigEndian = uid::ExplicitVRBigEndian;

// Pieces of implicit VR little endian.
const std::string OpenSequence = "0800 4011 FFFFFFFF ";
const std::string OpenItem = "FEFF 00E0 FFFFFFFF ";
const std::string CloseItem = "FEFF 0DE0 00000000 ";
const std::string CloseSequence = "FEFF DDE0 00000000 ";
const std::string Name = "1000 1000 02000000 'AB' ";
const std::string Pixels = "E07F 1000 04000000 01020304 ";

SmartPtr<CMessage> Read(const std::string& notation, const std::string& syntax = Implicit) {
    return DecodeMessage(Encoded(notation), syntax);
}

Error ReadError(const std::string& notation, const std::string& syntax = Implicit) {
    return ErrorOf([&] { Read(notation, syntax); });
}

TEST(MessageReader, FindsBothItemsAndWhatFollowsHoweverTheyAreDelimited) {
    const std::string sized = "FEFF 00E0 0A000000 " + Name;
    const std::string open = OpenItem + Name;
    for (const std::string& sequence : {
             "0800 4011 24000000 " + sized + sized,
             "0800 4011 2C000000 " + open + CloseItem + sized,
             OpenSequence + open + CloseItem + open + CloseItem + CloseSequence,
             OpenSequence + sized + CloseItem + sized + CloseSequence,  // a delimiter too many
             OpenSequence + open + open + CloseSequence,                // two too few
             "0800 4011 24000000 " + sized + sized + CloseSequence,
         }) {
        SCOPED_TRACE(sequence);
        const SmartPtr<CMessage> message = Read(sequence + "1000 2000 02000000 'ID'");
        const auto items = message->GetSequenceItems(tag::ReferencedImageSequence);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1]->GetString(tag::PatientName), "AB");
        EXPECT_EQ(message->GetAttribute(tag::ReferencedImageSequence)->Items()->Items().GetAt(1)->ItemOffset(), 8u);
        EXPECT_EQ(message->GetString(tag::PatientID), "ID");
        EXPECT_EQ(message->GetElementCount(), 2u);
    }
}

TEST(MessageReader, SortsElementsAndDropsLengthsAndPadding) {
    const SmartPtr<CMessage> message =
        Read("1000 2000 02000000 'ID' 0800 0000 04000000 00000000 0800 0100 04000000 00000000" + Name +
             "1000 1000 02000000 'CD' FCFF FCFF 02000000 0000");
    EXPECT_EQ(EncodeMessage(*message, {}), Encoded("1000 1000 02000000 'CD' 1000 2000 02000000 'ID'"));
}

TEST(MessageReader, TakesUnknownValuesAsImplicitLittleEndianInABigEndianStream) {
    const SmartPtr<CMessage> message =
        Read("0009 1001 'UN' 0000 FFFFFFFF" + OpenItem + "2800 1000 02000000 3412" + CloseItem + CloseSequence +
                 "0028 0010 'UN' 0000 00000002 3412  0028 0011 'US' 0002 1234",
             BigEndian);
    EXPECT_EQ(message->GetSequenceItem({0x0009, 0x1001})->GetRows(), 0x1234);
    EXPECT_EQ(message->GetAttribute(tag::Rows)->GetVR(), VR::US);
    EXPECT_EQ(message->GetRows(), 0x1234);
    EXPECT_EQ(message->GetColumns(), 0x1234);
}

TEST(MessageReader, ReadsAnOddLengthExactlyOrWithOneByteMore) {
    EXPECT_EQ(Read("0800 6000 03000000 'ABC'" + Name)->GetString(tag::PatientName), "AB");
    const ScopedSetting setting("AllowOddLengths", 0, 1);
    EXPECT_EQ(Read("0800 6000 03000000 'ABCD'" + Name)->GetString(tag::Modality), "ABCD");
}

TEST(MessageReader, RaisesForDataThatEndEarlyExceptBehindThePixels) {
    for (const std::string& cut : {
             Name + "1000 2000 0200",
             Name + "1000 2000 F0FFFFFF 'ID'",
             Name + "E07F 1000 08000000 0102",
             OpenSequence + OpenItem + Name,
             OpenSequence + OpenItem + Name + CloseItem,
             OpenSequence + OpenItem + Pixels,
             "0800 4011 40000000 FEFF 00E0 0A000000" + Name,
         }) {
        EXPECT_EQ(ReadError(cut), Error::EndOfFile) << cut;
    }
    for (const char* stray : {"0000 0000 00", "E17F 1010 40000000 0102", "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"}) {
        EXPECT_TRUE(Read(Name + Pixels + stray)->GetPixelData()) << stray;
    }
}

TEST(MessageReader, RaisesForWhatCannotBeAValueOrAnItem) {
    EXPECT_EQ(ReadError("1000 1000 FFFFFFFF" + Name), Error::InvalidIncomingData);
    EXPECT_EQ(ReadError(OpenSequence + Name + CloseSequence), Error::InvalidIncomingData);

    const std::string wrongGroup = OpenSequence + "FDFF 00E0 0A000000" + Name + CloseSequence;
    EXPECT_TRUE(Read(wrongGroup)->GetSequenceItem(tag::ReferencedImageSequence));
    const ScopedSetting setting("Tolerant", 0, 1);
    EXPECT_EQ(ReadError(wrongGroup), Error::InvalidIncomingData);
}

TEST(MessageReader, BoundsTheNestingAtADepthThatCanBeWrittenAgain) {
    std::string nested = Name;
    for (int depth = 0; depth < MaxSequenceDepth; ++depth) {
        nested = OpenSequence + OpenItem + nested + CloseItem + CloseSequence;
    }
    EXPECT_EQ(MeasureMessage(*Read(nested), {}), MaxSequenceDepth * 16u + 10);
    EXPECT_EQ(ReadError(OpenSequence + OpenItem + nested + CloseItem + CloseSequence), Error::InvalidIncomingData);
}

TEST(MessageReader, StopsAtOrBehindThePixelsWhenToldTo) {
    {
        const ScopedSetting setting("IgnoreAfterPixels", 1, 0);
        EXPECT_EQ(Read(Pixels + "E17F 1000 02000000 'AB'")->GetElementCount(), 1u);
    }
    const ScopedSetting setting("DontReadPixels", 1, 0);
    EXPECT_FALSE(ReadDataSetFile(SampleFile("CT_small.dcm"))->Has(tag::PixelData));
    // Only a file can be gone back to, and writing is not affected.
    EXPECT_THAT(EncodeMessage(*Read(Pixels), {}), EndsWith(Encoded(Pixels)));
}

TEST(MessageReader, LogsEachElementWithItsDepth) {
    LogListener log(LogLevel::ElementsIn);
    Read(OpenSequence + OpenItem + Name + CloseItem + CloseSequence);
    EXPECT_THAT(log.Lines(),
                ElementsAre(EndsWith("IN   (0008,1140) FFFFFFFF SQ  start"), EndsWith("IN  > (0010,0010) 0002 PN AB"),
                            EndsWith("IN   (0008,1140) 0022 SQ  end")));
}

}  // namespace
}  // namespace halvane::test
