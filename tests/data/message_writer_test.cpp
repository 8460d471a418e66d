#include "data/message_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/destinations.h"
#include "data/dicom_data_sets.h"
#include "data/encoded.h"
#include "data/sources.h"
#include "frame/uids.h"
#include "pixel/pixel_data.h"
#include "platform/format.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/log_listener.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

SmartPtr<CMessage> Holding(Tag tag, VR vr, std::string bytes) {
    SmartPtr<CMessage> message = Make<CMessage>();
    message->SetAttribute(Make<CDataElement>(tag, vr, std::move(bytes)));
    return message;
}

SmartPtr<CMessage> Around(const SmartPtr<CMessage>& item, Tag sequence = tag::ReferencedImageSequence) {
    SmartPtr<CMessage> message = Make<CMessage>();
    message->SetSingleItemSequence(sequence, item);
    return message;
}

TEST(MessageWriter, CodesEachFormOfElement) {
    const struct {
        SmartPtr<CMessage> message;
        const char *implicit, *little, *big;
    } cases[] = {
        {Holding(tag::PatientName, VR::LO, "ABC"), "1000 1000 04000000 'ABC '", "1000 1000 'LO' 0400 'ABC '",
         "0010 0010 'LO' 0004 'ABC '"},
        {Holding(tag::PixelPaddingValue, VR::Z2, "12"), "2800 2001 02000000 '12'", "2800 2001 'US' 0200 '12'",
         "0028 0120 'US' 0002 '21'"},
        {Holding({9, 0x1001}, VR::OF, "1234"), "0900 0110 04000000 '1234'", "0900 0110 'OF' 0000 04000000 '1234'",
         "0009 1001 'OF' 0000 00000004 '4321'"},
        {Holding(tag::Rows, VR::UN, "12"), "2800 1000 02000000 '12'", "2800 1000 'UN' 0000 02000000 '12'",
         "0028 0010 'UN' 0000 00000002 '12'"},
        {Around(Holding(tag::Rows, VR::US, "12")), "0800 4011 12000000 FEFF 00E0 0A000000 2800 1000 02000000 '12'",
         "0800 4011 'SQ' 0000 12000000 FEFF 00E0 0A000000 2800 1000 'US' 0200 '12'",
         "0008 1140 'SQ' 0000 00000012 FFFE E000 0000000A 0028 0010 'US' 0002 '21'"},
    };
    for (const auto& [message, implicit, little, big] : cases) {
        EXPECT_EQ(EncodeMessage(*message, {}), Encoded(implicit));
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRBigEndian}), Encoded(big));
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRLittleEndian}), Encoded(little));
        EXPECT_EQ(MeasureMessage(*message, {uid::ExplicitVRLittleEndian}), Encoded(little).size());
    }
}

// PS3.5 6.2: text is padded with a space, UI and binary values with NUL. Implicit VR gives the private element no VR,
// and so it holds bytes.
TEST(MessageWriter, PadsAnOddValueReadFromImplicitVRAsItsVRSays) {
    const SmartPtr<CMessage> message =
        DecodeMessage(Encoded("0900 0110 03000000 'OB' 01  1000 1000 03000000 'ABC'  2000 0D00 03000000 '1.2'"
                              "4200 1100 03000000 'OB' 01"),
                      uid::ImplicitVRLittleEndian);
    EXPECT_EQ(EncodeMessage(*message, {}),
              Encoded("0900 0110 04000000 'OB' 0100  1000 1000 04000000 'ABC '  2000 0D00 04000000 '1.2' 00"
                      "4200 1100 04000000 'OB' 0100"));
    EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRLittleEndian}),
              Encoded("0900 0110 'UN' 0000 04000000 'OB' 0100  1000 1000 'PN' 0400 'ABC '  2000 0D00 'UI' 0400 '1.2' 00"
                      "4200 1100 'OB' 0000 04000000 'OB' 0100"));
}

// PS3.5 7.5 and 6.2.2: in implicit VR only an undefined length tells a reader that an unknown tag holds a sequence.
TEST(MessageWriter, DelimitsASequenceOfATagThatNoDictionaryGivesInImplicitVR) {
    const std::string items = "FEFF 00E0 FFFFFFFF 1000 2000 02000000 'ID' FEFF 0DE0 00000000 FEFF DDE0 00000000";
    const struct {
        Tag tag;
        bool delimited;
    } cases[] = {{{0x0009, 0x1001}, true}, {{0x0020, 0x9999}, true}, {tag::ReferencedImageSequence, false}};
    for (const auto& [tag, delimited] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << tag.group << ',' << tag.element);
        const std::string header =
            Format("%02X%02X %02X%02X", tag.group & 0xFF, tag.group >> 8, tag.element & 0xFF, tag.element >> 8);
        const SmartPtr<CMessage> message = DecodeMessage(
            Encoded(header + "FFFFFFFF" + items + "4000 0110 02000000 'AB'"), uid::ImplicitVRLittleEndian);
        const std::string item = "FEFF 00E0 0A000000 1000 2000 02000000 'ID'";
        const std::string implicit = EncodeMessage(*message, {});
        EXPECT_EQ(implicit,
                  Encoded(header + (delimited ? "FFFFFFFF" + item + "FEFF DDE0 00000000" : "12000000" + item) +
                          "4000 0110 02000000 'AB'"));
        EXPECT_EQ(MeasureMessage(*message, {}), implicit.size());
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRLittleEndian}),
                  Encoded(header +
                          "'SQ' 0000 12000000 FEFF 00E0 0A000000 1000 2000 'LO' 0200 'ID' 4000 0110 'SH' 0200 'AB'"));

        const SmartPtr<CMessage> reread = DecodeMessage(implicit, uid::ImplicitVRLittleEndian);
        ASSERT_TRUE(reread->GetSequenceItem(tag));
        EXPECT_EQ(reread->GetSequenceItem(tag)->GetString(tag::PatientID), "ID");
        EXPECT_EQ(reread->GetString({0x0040, 0x1001}), "AB");
    }
}

// The same holds for a sequence without items, such as an empty one read from explicit VR.
TEST(MessageWriter, DelimitsAnEmptySequenceOfATagThatNoDictionaryGivesInImplicitVR) {
    const struct {
        const char *read, *implicit;
    } cases[] = {
        {"0900 0110 'SQ' 0000 00000000", "0900 0110 FFFFFFFF FEFF DDE0 00000000"},
        {"0800 4011 'SQ' 0000 14000000 FEFF 00E0 0C000000 0900 0110 'SQ' 0000 00000000",
         "0800 4011 18000000 FEFF 00E0 10000000 0900 0110 FFFFFFFF FEFF DDE0 00000000"},
        {"0800 4011 'SQ' 0000 00000000", "0800 4011 00000000"},
    };
    for (const auto& [read, implicit] : cases) {
        SCOPED_TRACE(read);
        const SmartPtr<CMessage> message = DecodeMessage(Encoded(read), uid::ExplicitVRLittleEndian);
        EXPECT_EQ(EncodeMessage(*message, {}), Encoded(implicit));
        EXPECT_EQ(MeasureMessage(*message, {}), Encoded(implicit).size());
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRLittleEndian}), Encoded(read));
    }
    const SmartPtr<CMessage> reread = DecodeMessage(Encoded(cases[0].implicit), uid::ImplicitVRLittleEndian);
    EXPECT_EQ(reread->GetAttribute({0x0009, 0x1001})->GetVR(), VR::SQ);
}

// PS3.5 7.5: in implicit VR a reader takes whatever stands under a sequence's tag for its items.
TEST(MessageWriter, RefusesAValueUnderASequencesTagInImplicitVR) {
    const SmartPtr<CMessage> refused[] = {
        Holding(tag::ReferencedImageSequence, VR::LO, "AB"),
        Holding(tag::ReferencedImageSequence, VR::SQ, "AB"),  // bytes that a host has called a sequence
        Around(Holding(tag::ReferencedImageSequence, VR::LO, "AB")),
    };
    for (const SmartPtr<CMessage>& message : refused) {
        CAssociationVector store;
        EXPECT_EQ(ErrorOf([&] { WriteMessage(store, *message, {}); }), Error::ValueUnderSequenceTag);
        EXPECT_EQ(ErrorOf([&] { MeasureMessage(*message, {}); }), Error::ValueUnderSequenceTag);
        EXPECT_EQ(store.BytesWritten(), 0u);
        EXPECT_EQ(ErrorOf([&] { EncodeMessage(*message, {uid::ExplicitVRLittleEndian}); }), NoError);
    }
    EXPECT_EQ(EncodeMessage(*Holding(tag::ReferencedImageSequence, VR::LO, ""), {}), Encoded("0800 4011 00000000"));
    EXPECT_EQ(EncodeMessage(*Holding({0x0009, 0x1140}, VR::LO, "AB"), {}), Encoded("0900 4011 02000000 'AB'"));
}

// PS3.5 7.5: an item's tag written among the elements would begin an item there for every reader.
TEST(MessageWriter, RefusesAnElementUnderAnItemsTag) {
    const SmartPtr<CMessage> refused[] = {
        DecodeMessage(Encoded("0800 1600 02000000 '1' 00  FEFF 00E0 04000000 'ABCD'  1000 1000 04000000 'A^B '"),
                      uid::ImplicitVRLittleEndian),
        Around(Holding(tag::Item, VR::OB, "AB")),
    };
    for (const SmartPtr<CMessage>& message : refused) {
        for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian}) {
            CAssociationVector store;
            EXPECT_EQ(ErrorOf([&] { WriteMessage(store, *message, {syntax}); }), Error::ItemTagAsElement);
            EXPECT_EQ(store.BytesWritten(), 0u);
        }
    }
}

/// A private element under each code that the reader keeps from explicit VR data although the standard has no such VR,
/// in the length form that the reader takes it in, and an element behind it.
std::vector<SmartPtr<CMessage>> UnderCodesOutsideTheStandard() {
    std::vector<SmartPtr<CMessage>> messages;
    for (const char* element :
         {"0900 0110 3F3F 0400 'ABCD'", "0900 0110 'RT' 0400 'ABCD'", "0900 0110 'XY' 0000 04000000 'ABCD'",
          "0900 0110 'NO' 0000 04000000 'ABCD'", "0900 0110 0000 0000 04000000 'ABCD'"}) {
        messages.push_back(
            DecodeMessage(Encoded(std::string(element) + "1000 2000 'LO' 0400 'ID17'"), uid::ExplicitVRLittleEndian));
    }
    return messages;
}

TEST(MessageWriter, WritesACodeOutsideTheStandardAsUnknownInExplicitVR) {
    const std::string little = Encoded("0900 0110 'UN' 0000 04000000 'ABCD' 1000 2000 'LO' 0400 'ID17'");
    for (const SmartPtr<CMessage>& message : UnderCodesOutsideTheStandard()) {
        SCOPED_TRACE(static_cast<int>(message->GetAttribute({0x0009, 0x1001})->GetVR()));
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRLittleEndian}), little);
        EXPECT_EQ(EncodeMessage(*message, {uid::ExplicitVRBigEndian}),
                  Encoded("0009 1001 'UN' 0000 00000004 'ABCD' 0010 0020 'LO' 0004 'ID17'"));
        EXPECT_EQ(EncodeMessage(*message, {}), Encoded("0900 0110 04000000 'ABCD' 1000 2000 04000000 'ID17'"));
        EXPECT_EQ(MeasureMessage(*message, {uid::ExplicitVRLittleEndian}), little.size());
    }
}

TEST(MessageWriter, PeersReadPastACodeOutsideTheStandard) {
    const TempFolder folder;
    PeerCommand pydicom{"python3", "-c", R"(
import sys, pydicom
for name in sys.argv[1:]:
    data = pydicom.dcmread(name)
    print(data[0x00091001].VR == 'UN', data[0x00091001].value, data.PatientID)
)"};
    int files = 0;
    for (const SmartPtr<CMessage>& message : UnderCodesOutsideTheStandard()) {
        message->AddString(tag::SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
        message->AddString(tag::SOPInstanceUID, "1.2.3");
        for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            const std::filesystem::path file = folder / (std::to_string(++files) + ".dcm");
            WriteDataSetFile(*message, file.wstring(), {.write = {.transferSyntax = syntax}});
            const PeerResult dump = RunPeer({"dcmdump", file});
            EXPECT_EQ(dump.status, 0) << dump.output;
            EXPECT_THAT(dump.output, HasSubstr("(0009,1001) UN 41\\42\\43\\44"));
            EXPECT_THAT(dump.output, HasSubstr("(0010,0020) LO [ID17]"));
            EXPECT_THAT(dump.output, Not(HasSubstr("W: ")));
            pydicom.emplace_back(file);
        }
    }
    const PeerResult read = RunPeer(pydicom);
    EXPECT_EQ(read.status, 0) << read.output;
    std::string expected;
    for (int file = 0; file < files; ++file) {
        expected += "True b'ABCD' ID17\n";
    }
    EXPECT_EQ(read.output, expected);
}

TEST(MessageWriter, RefusesWhatItCannotEncodeBeforeItWritesAnything) {
    const SmartPtr<CMessage> tooLong = Around(Holding(tag::PatientID, VR::LO, std::string(0x10000, 'x')));
    CAssociationVector store;
    EXPECT_EQ(ErrorOf([&] { WriteMessage(store, *tooLong, {uid::ExplicitVRLittleEndian}); }),
              Error::TooLongForExplicitVR);
    EXPECT_EQ(EncodeMessage(*tooLong, {}).size(), 0x10000u + 24);

    // At the top level too, behind what is written without trouble.
    const SmartPtr<CMessage> tooLongBehind = Around(Holding(tag::Rows, VR::US, "12"));
    tooLongBehind->AddString(tag::PatientName, "AB");
    tooLongBehind->SetAttribute(Make<CDataElement>(tag::PatientID, VR::LO, std::string(0x10000, 'x')));
    EXPECT_EQ(ErrorOf([&] { WriteMessage(store, *tooLongBehind, {uid::ExplicitVRLittleEndian}); }),
              Error::TooLongForExplicitVR);

    const SmartPtr<CMessage> loop = Make<CMessage>();
    loop->SetSequence(tag::ReferencedImageSequence, std::vector{loop, loop});
    EXPECT_EQ(ErrorOf([&] { WriteMessage(store, *loop, {}); }), Error::Text);
    loop->RemoveAttribute(tag::ReferencedImageSequence);
    EXPECT_EQ(store.BytesWritten(), 0u);
}

TEST(MessageWriter, TellsWhereItemsAndTheOuterPixelsAre) {
    const SmartPtr<CMessage> message = ReadDataSetFile(SampleFile("MR_small.dcm"));
    message->SetSingleItemSequence({0x7FE1, 0x1001}, ReadDataSetFile(SampleFile("CT_small.dcm")));
    CAssociationVector store;
    std::vector<std::uint64_t> items;
    const WriteResult result = WriteMessage(
        store, *message, {.onItem = [&](const DicomDataSet&, std::uint64_t position) { items.push_back(position); }});

    const std::string_view bytes = AsText(store.Bytes());
    EXPECT_EQ(bytes.substr(result.pixelDataPosition.value(), 8), Encoded("E07F 1000 00200000"));
    ASSERT_EQ(items.size(), 3u);
    for (const std::uint64_t position : items) {
        EXPECT_EQ(bytes.substr(position, 4), Encoded("FEFF 00E0"));
    }
}

TEST(MessageWriter, CompressesAnIconWhereItsSyntaxCanHoldIt) {
    const SmartPtr<CMessage> native = ReadDataSetFile(SampleFile("MR_small.dcm"));
    const SmartPtr<CMessage> rle = ReadDataSetFile(SampleFile("MR_small_RLE.dcm"));
    const struct {
        SmartPtr<CMessage> icon;
        const char* syntax;
        bool compressed;
    } cases[] = {{rle, uid::RLELossless, true},
                 {rle, uid::JPEGBaseline, false},
                 {rle, uid::ExplicitVRBigEndian, false},
                 {native, uid::JPEGLSLossless, false},
                 {native, uid::RLELossless, true}};
    for (const auto& [icon, syntax, compressed] : cases) {
        SCOPED_TRACE(syntax);
        const SmartPtr<CMessage> message = Around(icon, tag::IconImageSequence);
        message->AddString(tag::TextString, "behind");
        const SmartPtr<CMessage> copy = DecodeMessage(EncodeMessage(*message, {syntax}), syntax);
        const SmartPtr<CMessage> copiedIcon = copy->GetSequenceItem(tag::IconImageSequence);
        EXPECT_EQ(copiedIcon->GetPixelData()->IsCompressed(), compressed);
        EXPECT_TRUE(std::ranges::equal(copiedIcon->GetFrame(1)->Bytes(), native->GetFrame(1)->Bytes()));
        EXPECT_EQ(copy->GetString(tag::TextString), "behind");
    }
}

TEST(MessageWriter, LogsWhatItWritesButNotWhatItMeasures) {
    const SmartPtr<CMessage> message = Around(Holding(tag::PatientName, VR::PN, "AB"));
    LogListener log(LogLevel::ElementsOut);
    MeasureMessage(*message, {});
    EncodeMessage(*message, {});
    EXPECT_THAT(log.Lines(),
                ElementsAre(EndsWith("OUT  (0008,1140) 0012 SQ  start"), EndsWith("OUT > (0010,0010) 0002 PN AB"),
                            EndsWith("OUT  (0008,1140) 0012 SQ  end")));
}

}  // namespace
}  // namespace halvane::test
