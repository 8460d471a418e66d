#include "data/part10.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/encoded.h"
#include "data/sources.h"
#include "frame/uids.h"
#include "support/host.h"
#include "support/log_listener.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

const std::string Opening = "'" + std::string(128, '\0') + "DICM' ";
const std::string LongText = "'" + std::string(160, 'x') + "' ";
/// 36 bytes, which name implicit VR little endian.
const std::string Meta = "0200 1000 'UI' 1200 '1.2.840.10008.1.2' 00  0200 1200 'UI' 0200 '12' ";
const std::string DataSet = "0800 6000 02000000 'CT'  1000 0040 A0000000 " + LongText;

std::string MetaLength(const char* hexadecimal) {
    return std::string("0200 0000 'UL' 0400 ") + hexadecimal + "000000 ";
}

SmartPtr<CMessage> Load(std::string_view bytes) {
    CAssociationMemory store(TextBytes(bytes));
    return ReadStoredMessage(store);
}

std::string Store(CMessage& message, const StoreOptions& options) {
    CAssociationVector store;
    WriteStoredMessage(store, message, options);
    return std::string(AsText(store.Bytes()));
}

TEST(Part10, FindsTheMetaInformationWhereverItIsAndWhateverItsLengthSays) {
    for (const std::string& head : {
             Opening + MetaLength("24") + Meta,
             "'DICM'" + MetaLength("24") + Meta,
             MetaLength("24") + Meta,
             Opening + Meta,
             Opening + MetaLength("02") + Meta,
             Opening + MetaLength("60") + Meta,
             Opening + "0200 0000 04000000 24000000 0200 1000 12000000 '1.2.840.10008.1.2' 00 0200 1200 02000000 '12'",
         }) {
        const SmartPtr<CMessage> message = Load(Encoded(head + DataSet));
        EXPECT_EQ(EncodeMessage(*message, {}), Encoded(DataSet));
        EXPECT_EQ(message->TransferSyntax(), uid::ImplicitVRLittleEndian);
        EXPECT_EQ(message->ImplementationUID(), "12");
        EXPECT_EQ(message->Command()->GetElementCount(), 2u);
    }
    LogListener log(LogLevel::Warnings);
    Load(Encoded(Opening + Meta + DataSet));
    EXPECT_THAT(log.Lines(), ElementsAre(EndsWith("IN  Missing Meta length - will attempt to work around it")));
}

/// DataSet in implicit and explicit VR little endian, in explicit VR big endian, and in implicit VR big endian.
const std::string BareDataSets[] = {DataSet, "0800 6000 'CS' 0200 'CT'  1000 0040 'LT' A000" + LongText,
                                    "0008 0060 'CS' 0002 'CT'  0010 4000 'LT' 00A0" + LongText,
                                    "0008 0060 00000002 'CT'  0010 4000 000000A0" + LongText};

TEST(Part10, GuessesTheCodingOfABareDataSet) {
    for (const std::string& bare : BareDataSets) {
        const SmartPtr<CMessage> message = Load(Encoded(bare));
        EXPECT_EQ(EncodeMessage(*message, {}), Encoded(DataSet));
        EXPECT_EQ(message->TransferSyntax(), "");
        EXPECT_EQ(Store(*message, StoreOptions::FromHost(false, uid::ExplicitVRBigEndian, {})), Encoded(DataSet));
    }
}

TEST(Part10, GuessesTheCodingOfADataSetWhoseMetaInformationNamesNoSyntax) {
    for (const std::string& meta : {MetaLength("0A") + "0200 1200 'UI' 0200 '12'",
                                    MetaLength("12") + "0200 1000 'UI' 0000  0200 1200 'UI' 0200 '12'"}) {
        for (const std::string& bare : BareDataSets) {
            const SmartPtr<CMessage> message = Load(Encoded(Opening + meta + bare));
            EXPECT_EQ(EncodeMessage(*message, {}), Encoded(DataSet));
            EXPECT_EQ(message->TransferSyntax(), "");
            EXPECT_EQ(message->ImplementationUID(), "12");
        }
    }
}

TEST(Part10, RefusesTruncatedAndDeflatedFiles) {
    EXPECT_EQ(ErrorOf([] { Load(Encoded(Opening)); }), Error::EndOfFile);
    EXPECT_EQ(ErrorOf([] { Load(Encoded(Opening + MetaLength("60") + Meta)); }), Error::EndOfFile);
    EXPECT_EQ(ErrorOf([] { ReadDataSetFile(SampleFile("rtplan_truncated.dcm")); }), Error::EndOfFile);
    EXPECT_EQ(ErrorOf([] { ReadDataSetFile(SampleFile("image_dfl.dcm")); }), Error::UnsupportedTransferSyntax);
    EXPECT_EQ(ErrorOf([] { Store(*Make<CMessage>(), {.write = {uid::DeflatedExplicitVRLittleEndian}}); }),
              Error::UnsupportedTransferSyntax);
}

TEST(Part10, WritesOnlyGroup2AsMetaInformation) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->AddString(tag::SOPClassUID, "1.22");
    message->AddString(tag::SOPInstanceUID, "1.33");
    message->Command()->AddUS(tag::MessageID, 7);
    message->Command()->AddString({0x0002, 0x0016}, "AE");
    EXPECT_EQ(Store(*message, StoreOptions::FromHost(true, Variant::Null(), {})),
              Encoded(Opening + MetaLength("8E") +
                      "0200 0100 'OB' 0000 02000000 0001  0200 0200 'UI' 0400 '1.22'  0200 0300 'UI' 0400 '1.33'"
                      "0200 1000 'UI' 1400 '1.2.840.10008.1.2.1' 00"
                      "0200 1200 'UI' 2200 '1.2.826.0.1.7519264.1.1.4.2.191.2' 00"
                      "0200 1300 'SH' 1000 'HLVANE4.2.191.2 '  0200 1600 'AE' 0200 'AE'"
                      "0800 1600 'UI' 0400 '1.22'  0800 1800 'UI' 0400 '1.33'"));
}

/// The bytes of a Part 10 file's data set.
std::string_view StoredBytes(std::string_view file) {
    constexpr std::size_t MetaLengthValue = 140;
    std::uint32_t metaLength = 0;
    std::memcpy(&metaLength, file.data() + MetaLengthValue, sizeof metaLength);
    return file.substr(MetaLengthValue + sizeof metaLength + metaLength);
}

/// The data set of a Part 10 file as it was written, without what a reader adds from the meta information.
SmartPtr<CMessage> StoredDataSet(const std::string& file) {
    return DecodeMessage(StoredBytes(file), Load(file)->Command()->GetString(tag::TransferSyntaxUID));
}

// PS3.10 7.1: the file meta information is made from the message's Command(), and the data set holds neither its group
// nor a command's. Group lengths are retired in a data set (PS3.5 7.2). A bare data set is written as it stands.
TEST(Part10, LeavesTheGroupsOfMetaInformationAndCommandsAndGroupLengthsOutOfTheDataSet) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->AddUS(tag::MessageID, 7);
    message->AddString({0x0002, 0x0016}, "AE");
    message->AddUL(tag::IdentifyingGroupLength, 1);
    message->AddString(tag::PatientName, "AB");
    message->AddUL({0x0011, 0x0000}, 2);
    for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian}) {
        const std::string stored = Store(*message, {.write = {syntax}});
        EXPECT_EQ(EncodeMessage(*DecodeMessage(StoredBytes(stored), syntax), {}), Encoded("1000 1000 02000000 'AB'"));
        EXPECT_EQ(StoredBytes(stored).size(), 10u) << syntax;
        EXPECT_FALSE(Load(stored)->Command()->Has({0x0002, 0x0016}));
    }
    EXPECT_EQ(Store(*message, {.isPart10 = false}),
              Encoded("0000 1001 02000000 0700  0200 1600 02000000 'AE'  0800 0000 04000000 01000000"
                      "1000 1000 02000000 'AB'  1100 0000 04000000 02000000"));
}

TEST(Part10, NamesTheInstanceItWasReadAsUnlessItIsADirectoryAndWritesEveryOtherIdentity) {
    const std::string meta =
        "0200 0200 'UI' 0400 '1.22'  0200 0300 'UI' 0400 '1.33'"
        "0200 1000 'UI' 1400 '1.2.840.10008.1.2.1' 00 ";
    const std::string directoryMeta =
        "0200 0200 'UI' 1400 '1.2.840.10008.1.3.10'  0200 0300 'UI' 0400 '1.33'"
        "0200 1000 'UI' 1400 '1.2.840.10008.1.2.1' 00 ";
    const std::string ownIdentity = "0800 1600 'UI' 0400 '1.66'  0800 1800 'UI' 0400 '1.77'";
    // Another instance's identity, in an item; the same item makes a directory.
    const std::string nested =
        "0800 1511 'SQ' 0000 2000 0000  FEFF 00E0 1800 0000"
        "0800 1600 'UI' 0400 '1.44'  0800 1800 'UI' 0400 '1.55'";
    const std::string records =
        "0400 2012 'SQ' 0000 2000 0000  FEFF 00E0 1800 0000"
        "0800 1600 'UI' 0400 '1.44'  0800 1800 'UI' 0400 '1.55'";
    const struct {
        const char* name;
        std::string read;
        const char* sopClass;
        const char* instance;
        const char* ownInstance;
    } cases[] = {
        {"identity in the meta information alone", Opening + meta + nested, "1.22", "1.33", ""},
        {"identity of its own", Opening + meta + ownIdentity + nested, "1.66", "1.77", "1.77"},
        {"no identity anywhere", nested, "", "", ""},
        {"an instance UID alone", "0800 1800 'UI' 0400 '1.77'" + nested, "", "1.77", "1.77"},
        {"a directory by its records", records + "0800 1800 'UI' 0400 '1.77'", uid::MediaStorageDirectory, "1.77", ""},
        {"a directory by the class it was read with", Opening + directoryMeta + nested, uid::MediaStorageDirectory,
         "1.33", ""},
    };
    for (const auto& [name, read, sopClass, instance, ownInstance] : cases) {
        SCOPED_TRACE(name);
        const SmartPtr<CMessage> message = Load(Encoded(read + "1000 0040 'LT' A000" + LongText));
        for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian}) {
            const std::string stored = Store(*message, {.write = {syntax}});
            const SmartPtr<CMessage> copy = Load(stored);
            EXPECT_EQ(copy->Command()->GetString(tag::MediaStorageSOPClassUID), sopClass);
            EXPECT_EQ(copy->Command()->GetString(tag::MediaStorageSOPInstanceUID), instance);
            EXPECT_TRUE(copy->Command()->Has(tag::MediaStorageSOPClassUID));

            const SmartPtr<CMessage> dataSet = StoredDataSet(stored);
            EXPECT_EQ(dataSet->GetString(tag::SOPInstanceUID), ownInstance);
            for (const Tag sequence : {tag::ReferencedSeriesSequence, tag::DirectoryRecordSequence}) {
                if (const SmartPtr<CMessage> item = message->GetSequenceItem(sequence)) {
                    EXPECT_EQ(dataSet->GetSequenceItem(sequence)->Snapshot().size(), 2u);
                    EXPECT_EQ(dataSet->GetSequenceItem(sequence)->GetString(tag::SOPInstanceUID), "1.55");
                }
            }
        }
    }
}

TEST(Part10, WritesTheDataSetThatAPeerWritesInEachNativeSyntax) {
    const TempFolder folder;
    const std::pair<const char*, const char*> syntaxes[] = {
        {uid::ImplicitVRLittleEndian, "+ti"}, {uid::ExplicitVRLittleEndian, "+te"}, {uid::ExplicitVRBigEndian, "+tb"}};
    for (const char* sample : {"rtplan.dcm", "test-SR.dcm", "waveform_ecg.dcm", "MR_small_bigendian.dcm"}) {
        const SmartPtr<CMessage> message = ReadDataSetFile(SampleFile(sample));
        for (const auto& [syntax, option] : syntaxes) {
            ASSERT_EQ(RunPeer({"dcmconv", "-F", "-g", option, SampleFile(sample), folder / "peer"}).status, 0);
            EXPECT_TRUE(Store(*message, {.write = {syntax}}).ends_with(ReadText(folder / "peer"))) << sample << option;
        }
    }
}

}  // namespace
}  // namespace halvane::test
