#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>

#include "frame/uids.h"
#include "net/dicom_query.h"
#include "net/move_destination.h"
#include "support/host.h"
#include "support/log_listener.h"
#include "support/network.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

Value Read(const fs::path& file) {
    return Create("DicomImages").Call("ReadFile", file.wstring());
}

std::vector<std::string> Each(const Value& collection, const char* property) {
    std::vector<std::string> texts;
    for (const Value& item : collection.Items()) {
        texts.push_back(item.Get(property).Text());
    }
    return texts;
}

void ExpectSameImage(const Value& actual, const Value& expected) {
    EXPECT_EQ(actual.Get("InstanceUID").Text(), expected.Get("InstanceUID").Text());
    EXPECT_TRUE(actual.Get("Pixels").Bytes() == expected.Get("Pixels").Bytes());
}

Value OnlyImageIn(const TempFolder& folder) {
    const std::vector<fs::path> files(fs::directory_iterator(folder.Path()), {});
    EXPECT_EQ(files.size(), 1U);
    return Read(files.at(0));
}

Value QueryTo(long port, const char* calledAE, Value query = Create("DicomQuery")) {
    query.Put("Node", Loopback);
    query.Put("Port", port);
    query.Put("CallingAE", "HALVANE");
    query.Put("CalledAE", calledAE);
    return query;
}

class QueryInterop : public testing::Test {
protected:
    QueryInterop() {
        query_.Put("Destination", "HALVANE");
        query_.Put("ReceivePort", receivePort_);
    }

    void Select(const Value& image, const char* level) const {
        query_.Put("Level", level);
        for (const char* key : {"PatientID", "StudyUID", "SeriesUID", "InstanceUID"}) {
            query_.Put(key, image.Get(key));
        }
    }

    const Value ct_ = Read(SampleFile("CT_small.dcm"));
    const Value mr_ = Read(SampleFile("MR_small.dcm"));
    const long receivePort_ = FreePort();
    const TempFolder stored_;
    const PeerServer store_{{"storescp", "-v", "-od", stored_.Path()}};
    const PeerArchive archive_{{SampleFile("CT_small.dcm"), SampleFile("MR_small.dcm")},
                               {{"HALVANE", receivePort_}, {"STORE", store_.Port()}}};
    const Value query_ = QueryTo(archive_.Port(), PeerArchive::Title);
};

TEST_F(QueryInterop, QueriesMatchAtEveryLevel) {
    EXPECT_THAT(Each(query_.Call("DoQuery"), "PatientID"), UnorderedElementsAre("1CT1", "4MR1"));
    query_.Put("Name", "*^MR1");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "PatientID"), ElementsAre("4MR1"));

    query_.Put("Name", "");
    query_.Put("Root", "STUDY");
    query_.Put("Level", "STUDY");
    query_.Put("StudyDate", "20040101-20040201");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "StudyUID"), ElementsAre(ct_.Get("StudyUID").Text()));

    query_.Put("Root", "PATIENT");
    Select(mr_, "SERIES");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "SeriesUID"), ElementsAre(mr_.Get("SeriesUID").Text()));
    Select(mr_, "IMAGE");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "InstanceUID"), ElementsAre(mr_.Get("InstanceUID").Text()));

    EXPECT_EQ(ErrorOf([&] { query_.Call("DoRawQuery", Create("DicomGlobal")); }), Error::InvalidObjectType);
}

// In a C-FIND identifier "?" matches any character (PS3.4 C.2.2.2.4): Windows would have sent "??*", which matches
// both. A key that the code page cannot hold goes out in a set that can.
TEST_F(QueryInterop, AKeyThatTheCodePageCannotHoldGoesOutAsItIsAndMatchesNeither) {
    query_.Put("Name", "*^MR1");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "PatientID"), ElementsAre("4MR1"));
    query_.Put("Name", L"\u5C71\u7530*");
    EXPECT_THAT(Each(query_.Call("DoQuery"), "PatientID"), ElementsAre());
}

/// A copy of a sample, for a patient of its own.
fs::path PatientFile(const TempFolder& folder, const char* characterSet, const wchar_t* name, const std::string& id) {
    const Value image = Read(SampleFile("CT_small.dcm"));
    image.Get("Attributes").Call("Add", 0x0008, 0x0005, characterSet);
    image.Put("Name", name);
    image.Put("PatientID", id);
    for (const char* uid : {"StudyUID", "SeriesUID", "InstanceUID"}) {
        image.Put(uid, "1.2.826.0.1.3680043.2.1143.9." + id + '.' + uid);
    }
    const fs::path file = folder / (id + ".dcm");
    image.Call("WriteFile", file.wstring(), true);
    return file;
}

std::vector<std::wstring> Names(const Value& matches) {
    std::vector<std::wstring> names;
    for (const Value& match : matches.Items()) {
        names.push_back(match.Get("Attributes").Get("Item", 0x0010, 0x0010).Get("UnicodeValue").WideText());
    }
    return names;
}

// An archive reads an identifier without Specific Character Set in ASCII, and matched nothing with the code page's
// bytes.
TEST(QueryCharacterSets, AKeyBeyondAsciiGoesOutInASetThatNamesIt) {
    const TempFolder files;
    const std::wstring name = L"\u00D1and\u00FA^Ana";
    const PeerArchive archive(
        {PatientFile(files, "ISO_IR 192", name.c_str(), "P1"), PatientFile(files, "", L"Nandu^Ben", "P2")});
    const Value query = QueryTo(archive.Port(), PeerArchive::Title);
    query.Put("Name", L"\u00D1and\u00FA*");
    EXPECT_THAT(Names(query.Call("DoQuery")), ElementsAre(name));
    query.Put("Name", L"*\u0141*");
    EXPECT_THAT(Names(query.Call("DoQuery")), ElementsAre());

    const Value keys = query.Call("QueryDataSet");
    keys.Get("Attributes").Call("Remove", 0x0008, 0x0005);
    keys.Put("Name", L"\u00D1and\u00FA*");
    const Value connection = Create("DicomConnection");
    connection.Get("Contexts").Call("Add", uid::PatientRootFind);
    connection.Call("SetDestination", Loopback, archive.Port(), "HALVANE", PeerArchive::Title);
    connection.Call("Find", "PATIENT", keys);
    EXPECT_THAT(Names(connection.Get("ReturnedDataSets")), ElementsAre(name));
    EXPECT_FALSE(keys.Get("Attributes").Get("Item", 0x0008, 0x0005).Get("Exists").Bool());

    keys.Get("Attributes").Call("Add", 0x0008, 0x0005, "ISO_IR 192");
    keys.Put("Name", L"\u00D1and\u00FA*");
    EXPECT_THAT(Names(query.Call("DoRawQuery", keys)), ElementsAre(name));
}

TEST_F(QueryInterop, RetrievedImagesArriveBitForBit) {
    for (const char* method : {"GetImages", "GetUsingMove"}) {
        for (const auto& [image, level] :
             {std::pair(ct_, "PATIENT"), {mr_, "STUDY"}, {ct_, "SERIES"}, {mr_, "IMAGE"}}) {
            SCOPED_TRACE(std::string(method) + ' ' + level);
            Select(image, level);
            const std::vector<Value> images = query_.Call(method).Items();
            ASSERT_EQ(images.size(), 1U);
            ExpectSameImage(images[0], image);
        }
    }
    // The port closes once the archive has ended the association that it stored on.
    EXPECT_TRUE(PumpUntil([&] { return !IsPortTaken(receivePort_); }));

    query_.Put("TransferSyntaxes", uid::ExplicitVRBigEndian);
    const Value bigEndian = query_.Call("GetImages").Get("Item", 1);
    EXPECT_EQ(bigEndian.Get("ReceivedSyntax").Text(), uid::ExplicitVRBigEndian);
    ExpectSameImage(bigEndian, mr_);
}

TEST_F(QueryInterop, MoveSyncHasDeliveredWhenItReturns) {
    Select(ct_, "STUDY");
    query_.Put("Destination", "STORE");
    EXPECT_EQ(query_.Call("MoveSync").Long(), 0);
    ExpectSameImage(OnlyImageIn(stored_), ct_);
}

TEST_F(QueryInterop, MoveImagesGoesOnAfterTheQueryIsReleased) {
    {
        const Value query = QueryTo(archive_.Port(), PeerArchive::Title);
        query.Put("PatientID", "4MR1");
        query.Put("Destination", "STORE");
        query.Call("MoveImages");
        query.Put("PatientID", "1CT1");
    }
    ASSERT_TRUE(store_.WaitForOutput("Association Release"));
    ExpectSameImage(OnlyImageIn(stored_), mr_);
}

TEST_F(QueryInterop, AFailedMoveRaisesAndAFailedGetOrFindDoesNot) {
    Select(ct_, "STUDY");
    query_.Put("Destination", "UNKNOWN");
    EXPECT_EQ(ErrorOf([&] { query_.Call("MoveSync"); }), Error::MoveFailed);
    EXPECT_EQ(ErrorOf([&] { query_.Call("GetUsingMove"); }), Error::MoveFailed);
    EXPECT_TRUE(PumpUntil([&] { return !IsPortTaken(receivePort_); }));

    query_.Put("Level", "NONSENSE");
    EXPECT_EQ(query_.Call("GetImages").Get("Count").Long(), 0);
    EXPECT_EQ(query_.Call("DoRawQuery", query_.Call("QueryDataSet")).Get("Count").Long(), 0);
}

// An image that arrived has been acknowledged to the archive, which may then delete it: the host alone can still keep
// it, whatever the final status says of the others.
TEST_F(QueryInterop, GetUsingMoveReturnsEveryImageThatArrivedAndRaisesOnlyWhenNoneDid) {
    const TempFolder folder;
    const Value mr = Read(SampleFile("MR_small.dcm"));
    mr.Put("PatientID", ct_.Get("PatientID"));
    mr.Put("StudyUID", ct_.Get("StudyUID"));
    mr.Call("WriteFile", (folder / "mr.dcm").wstring(), true);
    const PeerArchive archive({SampleFile("CT_small.dcm"), folder / "mr.dcm"}, {{"HALVANE", receivePort_}});

    // The module's own code, whose log this program sees.
    const Value query = QueryTo(archive.Port(), PeerArchive::Title, Variant(Make<DicomQuery>()));
    query.Put("Destination", "HALVANE");
    query.Put("ReceivePort", receivePort_);
    query.Put("Level", "STUDY");
    for (const char* key : {"PatientID", "StudyUID"}) {
        query.Put(key, ct_.Get(key));
    }

    // The archive cannot send a class whose only syntax here is one that it does not offer.
    const struct {
        std::vector<const char*> refused;
        std::vector<Value> arrived;
        std::vector<std::string> logged;
        Error error;
    } cases[] = {
        {{}, {ct_, mr}, {}, NoError},
        {{uid::MRImageStorage},
         {ct_},
         {"C-MOVE SCP returned error status B000", "Sub-operations: 1 completed, 1 failed, 0 with warnings"},
         NoError},
        {{uid::MRImageStorage, uid::CTImageStorage}, {}, {}, Error::MoveFailed},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(given.refused.size());
        std::list<ScopedSetting> refusals;
        for (const char* sopClass : given.refused) {
            refusals.emplace_back(std::string("TransferSyntax/") + sopClass, uid::JPEGLSLossless, "");
        }
        LogListener log(LogLevel::Errors);
        std::vector<Value> images;
        EXPECT_EQ(ErrorOf([&] { images = query.Call("GetUsingMove").Items(); }), given.error);
        ASSERT_EQ(images.size(), given.arrived.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            ExpectSameImage(images[i], given.arrived[i]);
        }
        const std::vector<std::string> lines = log.Lines();
        for (const std::string& expected : given.logged) {
            EXPECT_THAT(lines, Contains(HasSubstr(expected)));
        }
        if (given.logged.empty() && given.error == NoError) {
            EXPECT_THAT(lines, IsEmpty());
        }
    }
    EXPECT_TRUE(PumpUntil([&] { return !IsPortTaken(receivePort_); }));
    CloseMoveDestination();
}

TEST_F(QueryInterop, WhoeverHoldsTheReceivePortGetsTheImagesAndTheHostAnError) {
    Select(ct_, "STUDY");
    query_.Put("Destination", "STORE");
    query_.Put("ReceivePort", store_.Port());
    EXPECT_EQ(ErrorOf([&] { query_.Call("GetUsingMove"); }), Error::MovePortUnavailable);
    ExpectSameImage(OnlyImageIn(stored_), ct_);
}

TEST_F(QueryInterop, APeerWithoutTheServiceIsNamedAsSuch) {
    const Value query = QueryTo(store_.Port(), "STORE");
    for (const char* method : {"DoQuery", "GetImages", "MoveSync", "MoveImages", "GetUsingMove"}) {
        EXPECT_EQ(ErrorOf([&] { query.Call(method); }), Error::QueryRootNotAccepted) << method;
    }
}

TEST(WorklistInterop, ARawQueryFindsTheScheduledPatient) {
    const TempFolder folder;
    fs::create_directory(folder / "RIS");
    WriteText(folder / "RIS/lockfile", "");
    for (const std::string id : {"1", "2"}) {
        WriteText(folder / "item.txt", "(0010,0010) PN [Patient^" + id + "]\n(0010,0020) LO [" + id + "]\n");
        ASSERT_EQ(RunPeer({"dump2dcm", "+te", folder / "item.txt", folder / ("RIS/" + id + ".wl")}).status, 0);
    }
    const PeerServer server({"wlmscpfs", "--disable-file-reject", "-dfp", folder.Path()});

    const Value identifier = Create("DicomDataSet");
    identifier.Put("PatientID", "2");
    identifier.Put("Name", "");
    const Value query = QueryTo(server.Port(), "RIS");
    query.Put("Root", "Worklist");
    EXPECT_THAT(Each(query.Call("DoRawQuery", identifier), "Name"), ElementsAre("Patient^2"));
}

TEST(SingleRequestInterop, EchoAndSendReachAStoreAndReleaseTheirAssociations) {
    const TempFolder folder;
    const PeerServer server({"storescp", "-v", "+xi", "-od", folder.Path()});
    EXPECT_EQ(Create("DicomGlobal").Call("Echo", Loopback, server.Port(), "HALVANE", "STORE").Long(), 0);
    EXPECT_THAT(server.Output(), HasSubstr("Association Release"));

    const Value compressed = Read(SampleFile("MR_small_RLE.dcm"));
    EXPECT_EQ(compressed.Call("Send", Loopback, server.Port(), "HALVANE", "STORE").Long(), 0);
    ExpectSameImage(OnlyImageIn(folder), Read(SampleFile("MR_small.dcm")));
}

TEST(SingleRequestInterop, SendReturnsAFailureStatusAndRaisesWhenThereIsNoAnswer) {
    const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile("CT_small.dcm").wstring());
    const auto send = [&](const PeerServer& to) {
        return dataSet.Call("Send", Loopback, to.Port(), "HALVANE", "STORE");
    };

    const TempFolder folder;
    fs::create_directory(folder / "gone");
    const PeerServer withoutFolder({"storescp", "-od", folder / "gone"});
    fs::remove(folder / "gone");
    EXPECT_EQ(send(withoutFolder).Long(), 0xA700);

    EXPECT_EQ(ErrorOf([&] { send(PeerServer({"storescp", "--refuse"})); }), Error::AssociationRejected);
    EXPECT_EQ(ErrorOf([&] { send(PeerServer({"storescp", "--ignore", "--abort-after"})); }), Error::AbortReceived);

    dataSet.Put("SOPClass", "1.2.3");
    EXPECT_EQ(ErrorOf([&] { send(withoutFolder); }), Error::AbstractSyntaxNotNegotiated);
}

}  // namespace
}  // namespace halvane::test
