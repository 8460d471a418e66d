#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "frame/uids.h"
#include "net/association.h"
#include "platform/format.h"
#include "support/exclusive_ports.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

Value Query(const char* root, const char* level) {
    Value query = Create("DicomQuery");
    query.Put("Root", root);
    query.Put("Level", level);
    query.Put("Node", Loopback);
    query.Put("Port", FreePort());
    return query;
}

/// How a MoveArchive serves.
struct Serving {
    int moves = 1;
    /// As an archive does that will store there again: the associations on which it stored are released only after
    /// the last move.
    bool keepsStoring = false;
};

/// An archive of the test's own that answers C-MOVEs, each on an association of its own: it stores images at the
/// destination, which it knows by its port, and then ends with a final status that dcmqrscp would not give after them.
class MoveArchive {
public:
    MoveArchive(long destination, std::uint16_t stored, std::uint16_t final, Serving serving = {})
        : serving_(std::async(std::launch::async, [=, this] { Serve(destination, stored, final, serving); })) {}
    ~MoveArchive() { listener_->Close(); }
    MoveArchive(const MoveArchive&) = delete;
    MoveArchive& operator=(const MoveArchive&) = delete;

    long Port() const { return listener_->Port(); }
    /// Raises what went wrong on its side.
    void Finish() { serving_.get(); }

private:
    void Serve(long destination, std::uint16_t stored, std::uint16_t final, Serving serving) const {
        std::vector<SmartPtr<CAssociationSocketOut>> kept;
        for (int move = 0; move < serving.moves; ++move) {
            std::unique_ptr<CSyncSocket> socket = listener_->Accept();
            if (!socket) {
                return;
            }
            const auto association = Make<CAssociationSocketIn>(std::move(socket));
            association->ReadAssociateRequest();
            association->Accept();
            const DimseMessage request = association->NextRequest().value();
            const auto storing = Store(destination, stored, request.MessageID());
            if (serving.keepsStoring) {
                kept.push_back(storing);
            } else {
                storing->ReleaseAssociation();
            }

            DimseMessage response = BuildResponseCommand(request, final);
            response.command->AddUS(tag::NumberOfCompletedSubOperations, stored);
            association->Send(response);
            EXPECT_FALSE(association->NextRequest()) << "the requester releases the association";
        }
        for (const SmartPtr<CAssociationSocketOut>& storing : kept) {
            storing->ReleaseAssociation();
        }
    }

    static SmartPtr<CAssociationSocketOut> Store(long destination, std::uint16_t count, std::uint16_t moveId) {
        const auto contexts = Make<CPresCxtList>();
        contexts->AddAbstractSyntax(uid::SecondaryCaptureImageStorage);
        auto association = Make<CAssociationSocketOut>();
        association->Open({Loopback, destination, "ARCHIVE", "HALVANE"}, contexts);
        for (std::uint16_t number = 1; number <= count; ++number) {
            const auto image = Make<CMessage>();
            image->AddString(tag::SOPClassUID, uid::SecondaryCaptureImageStorage);
            image->AddString(tag::SOPInstanceUID, Format("1.2.3.%i", number));
            DimseMessage request = MakeStoreRequest(image);
            request.command->AddUS(tag::MoveOriginatorMessageID, moveId);
            association->SendRequest(request, uid::SecondaryCaptureImageStorage);
            EXPECT_EQ(association->ReceiveReply().Status(), status::Success);
        }
        return association;
    }

    const std::unique_ptr<Listener> listener_ = Listener::Open(0, *ResolveAddress(Loopback));
    std::future<void> serving_;
};

std::string Tags(const Value& dataSet) {
    std::string tags;
    for (const Value& attribute : dataSet.Get("Attributes").Items()) {
        tags += Format("%04X%04X ", attribute.Get("Group").Long(), attribute.Get("Element").Long());
    }
    return tags;
}

TEST(DicomQuery, TheIdentifierHoldsTheKeysOfItsLevel) {
    EXPECT_EQ(Tags(Create("DicomQuery").Call("QueryDataSet")),
              "00080052 00080054 00100010 00100020 00100030 00100040 ");
    EXPECT_EQ(Tags(Query("study", "Study").Call("QueryDataSet")),
              "00080020 00080030 00080050 00080052 00080054 00080090 00081030 00100010 00100020 00100030 00100040 "
              "00101010 00101020 00101030 0020000D 00200010 ");
    EXPECT_EQ(Tags(Query("STUDY", "SERIES").Call("QueryDataSet")),
              "00080052 00080054 00080060 0008103E 00100020 00180015 0020000D 0020000E 00200011 ");

    const Value query = Query("PATIENT", "IMAGE");
    query.Put("InstanceUID", "1.2.3");
    const Value identifier = query.Call("QueryDataSet");
    EXPECT_EQ(Tags(identifier),
              "00080016 00080018 00080052 00080054 00100020 0020000D 0020000E 00200013 00280002 00280010 00280011 "
              "00280100 00280101 00280103 ");
    EXPECT_EQ(identifier.Get("InstanceUID").Text(), "");
}

/// Empty for an element that is absent.
std::string RawText(const Value& dataSet, long group, long element) {
    const Value attribute = dataSet.Get("Attributes").Get("Item", group, element);
    if (!attribute.Get("Exists").Bool()) {
        return "";
    }
    const std::vector<std::uint8_t> bytes = attribute.Get("RawData", 0).Bytes();
    return {bytes.begin(), bytes.end()};
}

// A peer takes an identifier without Specific Character Set to be in the default repertoire, ASCII.
TEST(DicomQuery, AnIdentifierWithKeysBeyondAsciiNamesTheFirstOfTwoSetsThatHoldsThemAll) {
    const struct {
        const char* level;
        const wchar_t* name;
        const wchar_t* patientId;
        const char* characterSet;
        std::string_view nameBytes;
        std::string_view patientIdBytes;
    } cases[] = {
        {"PATIENT", L"DOE*", L"ID1", "", "DOE*", "ID1 "},
        {"PATIENT", L"\u00D1and\u00FA*", L"ID1", "ISO_IR 100",
         "\xD1"
         "and\xFA*",
         "ID1 "},
        {"PATIENT", L"\u0141\u00F3d\u017A*", L"ID1", "ISO_IR 192",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA*",
         "ID1 "},
        {"PATIENT", L"\u00D1and\u00FA*", L"\u5C71\u7530", "ISO_IR 192",
         "\xC3\x91"
         "and\xC3\xBA*",
         "\xE5\xB1\xB1\xE7\x94\xB0"},
        {"STUDY", L"\u0141\u00F3d\u017A*", L"ID1", "", "", "ID1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameBytes);
        const Value query = Query("PATIENT", c.level);
        query.Put("Name", c.name);
        query.Put("PatientID", c.patientId);
        const Value identifier = query.Call("QueryDataSet");
        EXPECT_EQ(RawText(identifier, 0x0008, 0x0005), c.characterSet);
        EXPECT_EQ(RawText(identifier, 0x0010, 0x0010), c.nameBytes);
        EXPECT_EQ(RawText(identifier, 0x0010, 0x0020), c.patientIdBytes);
        EXPECT_EQ(query.Get("Name").WideText(), c.name);
    }
}

TEST(DicomQuery, ABadRootOrLevelIsRefusedBeforeConnectingAndAnAbsentPeerIsReportedToTheCaller) {
    const struct {
        const char* method;
        const char* root;
        const char* level;
        Error error;
    } cases[] = {
        {"DoQuery", "STUDY", "PATIENT", Error::IllegalRootAndQueryLevel},
        {"DoQuery", "PATIENT/STUDY", "SERIES", Error::IllegalRootAndQueryLevel},
        {"DoQuery", "worklist", "PATIENT", Error::WorklistNeedsRawQuery},
        {"GetImages", "WORKLIST", "PATIENT", Error::InvalidQueryRoot},
        {"DoQuery", "PATIENT/STUDY", "STUDY", Error::TcpConnectFailed},
        {"MoveImages", "STUDY", "STUDY", Error::TcpConnectFailed},
    };
    for (const auto& given : cases) {
        EXPECT_EQ(ErrorOf([&] { Query(given.root, given.level).Call(given.method); }), given.error)
            << given.method << ' ' << given.root << ' ' << given.level;
    }
}

// A status that is no failure raises nothing even with no image, and one that is raises only with none.
TEST(DicomQuery, GetUsingMoveReturnsWhatArrivedAndRaisesOnlyAFailureWithNothing) {
    constexpr std::uint16_t CannotPerformSubOperations = 0xA702;
    constexpr std::uint16_t UnableToProcess = 0xC001;
    const struct {
        std::uint16_t stored;
        std::uint16_t final;
        Error error;
    } cases[] = {
        {2, status::Success, NoError},
        {1, CannotPerformSubOperations, NoError},
        {0, status::SubOperationsFailed, NoError},
        {0, status::Cancel, NoError},
        {0, UnableToProcess, Error::MoveFailed},
        {0, CannotPerformSubOperations, Error::MoveFailed},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(Format("%i images, then %X", given.stored, given.final));
        const long receivePort = FreePort();
        MoveArchive archive(receivePort, given.stored, given.final);
        const Value query = Query("STUDY", "STUDY");
        query.Put("Port", archive.Port());
        query.Put("ReceivePort", receivePort);
        query.Put("Destination", "HALVANE");
        long count = -1;
        EXPECT_EQ(ErrorOf([&] { count = query.Call("GetUsingMove").Get("Count").Long(); }), given.error);
        archive.Finish();
        EXPECT_EQ(count, given.error == NoError ? given.stored : -1);
    }
}

// Windows binds the destination's port again only once the archive has released the association that it stored on.
TEST(DicomQuery, GetUsingMoveReceivesAgainWhileTheArchiveKeepsTheAssociationThatItStoredOn) {
    const ExclusivePorts windows(BuiltModule());
    const long receivePort = FreePort();
    MoveArchive archive(receivePort, 2, status::Success, {.moves = 2, .keepsStoring = true});
    const Value query = Query("STUDY", "STUDY");
    query.Put("Port", archive.Port());
    query.Put("ReceivePort", receivePort);
    query.Put("Destination", "HALVANE");
    for (int move = 1; move <= 2; ++move) {
        SCOPED_TRACE(move);
        long count = -1;
        ASSERT_EQ(ErrorOf([&] { count = query.Call("GetUsingMove").Get("Count").Long(); }), NoError);
        EXPECT_EQ(count, 2);
    }
    archive.Finish();
    EXPECT_TRUE(PumpUntil([&] { return !IsPortTaken(receivePort); }));
}

}  // namespace
}  // namespace halvane::test
