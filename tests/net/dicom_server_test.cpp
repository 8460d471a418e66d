#include <gmock/gmock.h>

#include <future>

#include "frame/uids.h"
#include "net/association.h"
#include "support/event_sink.h"
#include "support/exclusive_ports.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

constexpr char ImageClass[] = "1.2.840.10008.5.1.4.1.1.7";
constexpr char CommitmentClass[] = "1.2.840.10008.1.20.1";

/// Of this thread, because other test programs may be running.
HWND NotificationWindow() {
    HWND window = nullptr;
    do {
        window = FindWindowExW(nullptr, window, nullptr, L"Halvane Notification Sink");
    } while (window && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId());
    return window;
}

/// Runs a client beside the host's message loop.
auto Pumping(auto client) {
    auto result = std::async(std::launch::async, client);
    PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

DimseMessage StoreRequest() {
    const auto image = Make<CMessage>();
    image->AddString(tag::SOPClassUID, ImageClass);
    image->AddString(tag::SOPInstanceUID, "1.2.3.4");
    return MakeStoreRequest(image);
}

DimseMessage Request(CommandField field, std::string_view sopClass) {
    DimseMessage request;
    request.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(field));
    request.command->AddString(tag::AffectedSOPClassUID, sopClass);
    request.command->AddUS(tag::MessageID, NextMessageID());
    return request;
}

DimseMessage FindRequest() {
    const auto identifier = Make<CMessage>();
    identifier->AddString(tag::PatientID, "7");
    return MakeQueryRequest(CommandField::CFindRequest, uid::StudyRootFind, identifier);
}

class Server : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Call("Listen", port).Bool()); }

    SmartPtr<CAssociationSocketOut> Open() const {
        const auto contexts = Make<CPresCxtList>();
        for (const char* sopClass : {uid::Verification, ImageClass, uid::StudyRootFind, CommitmentClass}) {
            contexts->AddAbstractSyntax(sopClass, uid::ImplicitVRLittleEndian);
        }
        auto association = Make<CAssociationSocketOut>();
        Pumping([&] { association->Open({Loopback, port, "MODALITY", "ARCHIVE"}, contexts); });
        return association;
    }

    static DimseMessage Ask(CAssociationSocketOut& association, DimseMessage request) {
        association.SendRequest(request, request.SOPClass());
        return Pumping([&] { return association.Receive(); });
    }

    DimseMessage Ask(DimseMessage request) const { return Ask(*Open(), std::move(request)); }

    void ReleaseServer() {
        events.reset();
        server = {};
    }

    long port = FreePort();
    Value server = Create("DicomServer");
    std::optional<EventSink> events{server};
};

TEST_F(Server, NewMakesOnlyConnections) {
    EXPECT_EQ(server.Call("New", "dicomCONNECTION").Get("ObjectType").Text(), "DicomConnection");
    EXPECT_EQ(ErrorOf([&] { server.Call("New", "DicomImage"); }), Error::InvalidNewType);
}

TEST_F(Server, APortIsKnownByItsNumberAndAddress) {
    EXPECT_FALSE(server.Call("Listen", port).Bool());
    EXPECT_FALSE(Create("DicomServer").Call("Listen", port).Bool());
    EXPECT_FALSE(server.Call("Listen", FreePort() + 0x10000).Bool());
    server.Call("UnlistenSpecific", port, Loopback);
    EXPECT_EQ(Ask(MakeEchoRequest()).Status(), status::Success);

    const long other = FreePort();
    ASSERT_TRUE(server.Call("ListenSpecific", other, Loopback).Bool());
    server.Call("Unlisten", other);
    EXPECT_TRUE(IsPortTaken(other));
    server.Call("UnlistenSpecific", other, Loopback);
    EXPECT_FALSE(IsPortTaken(other));

    ASSERT_TRUE(server.Call("_OldListen", static_cast<short>(other)).Bool());
    EXPECT_TRUE(IsPortTaken(other));
}

// A port that still listens for the association turns others away with a reset.
TEST_F(Server, AnAssociationOutlivesItsPort) {
    const auto association = Open();
    server.Call("Unlisten", port);
    EXPECT_EQ(ErrorOf([&] { Open(); }), Error::SocketDisconnected);
    EXPECT_EQ(Ask(*association, MakeEchoRequest()).Status(), status::Success);
    EXPECT_TRUE(server.Call("Listen", port).Bool());
}

// Windows binds the port again only once every connection accepted on it has closed.
TEST_F(Server, APortClosedWhileItsAssociationsGoOnOpensAgainAndClosesAfterTheLast) {
    const ExclusivePorts windows(BuiltModule());
    const auto first = Open();
    server.Call("Unlisten", port);
    ASSERT_TRUE(server.Call("Listen", port).Bool());
    const auto second = Open();
    EXPECT_EQ(Ask(*second, MakeEchoRequest()).Status(), status::Success);

    server.Call("Unlisten", port);
    EXPECT_EQ(ErrorOf([&] { Open(); }), Error::SocketDisconnected);
    Pumping([&] { first->ReleaseAssociation(); });
    EXPECT_EQ(Ask(*second, MakeEchoRequest()).Status(), status::Success);
    EXPECT_TRUE(IsPortTaken(port));
    Pumping([&] { second->ReleaseAssociation(); });
    EXPECT_TRUE(PumpUntil([&] { return !IsPortTaken(port); }));
    EXPECT_EQ(ErrorOf([&] { Open(); }), Error::TcpConnectFailed);
    EXPECT_TRUE(server.Call("Listen", port).Bool());
}

TEST_F(Server, TheSecondAssociationEventHasTheLastWord) {
    events->On("AssociationRequest", [](IncomingCall& call) {
        EXPECT_EQ(call[0].Text(), "MODALITY");
        EXPECT_EQ(call[1].Text(), "ARCHIVE");
        EXPECT_EQ(call[2].Text(), Loopback);
        EXPECT_TRUE(call[4].Bool());
        EXPECT_EQ(call[5].Items().size(), 4u);
        call.Set(4, false);
    });
    EXPECT_EQ(ErrorOf([&] { Open(); }), Error::AssociationRejected);

    events->On("AssociationRequest2", [](IncomingCall& call) { call.Set(1, !call[1].Bool()); });
    EXPECT_EQ(ErrorOf([&] { Open(); }), NoError);
}

TEST_F(Server, AnswersWithTheStatusThatTheHostLeaves) {
    const struct {
        const char* event;
        std::size_t statusPosition;
        DimseMessage request;
        long initial;
    } cases[] = {
        {"VerifyReceived", 0, MakeEchoRequest(), 0xA701},
        {"ImageReceived", 2, StoreRequest(), 0xA701},
        {"EventReport", 3, Request(CommandField::NEventReportRequest, CommitmentClass), status::Success},
    };
    server.Put("DefaultStatus", 0xA701);
    const auto association = Open();
    for (const auto& [event, position, request, initial] : cases) {
        SCOPED_TRACE(event);
        EXPECT_EQ(Ask(*association, request).Status(), initial);
        events->On(event, [position = position, host = GetCurrentThreadId()](IncomingCall& call) {
            EXPECT_EQ(GetCurrentThreadId(), host);
            call.Set(position, 0xB007);
        });
        EXPECT_EQ(Ask(*association, request).Status(), 0xB007);
    }
}

TEST_F(Server, AStoreWithoutADataSetIsRefused) {
    events->On("ImageReceived", [](IncomingCall&) { ADD_FAILURE(); });
    EXPECT_EQ(Ask(Request(CommandField::CStoreRequest, ImageClass)).Status(), status::UnableToProcess);
}

TEST_F(Server, AnAsynchronousStoreWaitsForTheHostsAnswer) {
    server.Put("AsyncReceive", true);
    Value connection;
    events->On("ImageReceived", [](IncomingCall&) { ADD_FAILURE(); });
    events->On("ImageReceivedAsync", [&](IncomingCall& call) {
        connection = call[0];
        EXPECT_EQ(call[1].Get("InstanceUID").Text(), "1.2.3.4");
    });
    const auto association = Open();
    DimseMessage request = StoreRequest();
    association->SendRequest(request, ImageClass);
    ASSERT_TRUE(PumpUntil([&] { return connection.Object() != nullptr; }));
    EXPECT_FALSE(association->IsMessageWaiting());

    connection.Call("SendStatus", 0xA900);
    EXPECT_EQ(association->Receive().Status(), 0xA900);
}

TEST_F(Server, QueriesAndNormalisedRequestsHaveEventsOfTheirOwn) {
    std::vector<std::string> seen;
    for (const std::string event : {"QueryRequest", "NormalisedReceived"}) {
        events->On(event, [&seen, event](IncomingCall& call) {
            seen.push_back(event + " " + call[0].Get("Operation").Text());
        });
    }
    server.Put("DefaultStatus", 0xC001);
    const auto association = Open();
    const DimseMessage find = FindRequest();
    EXPECT_EQ(Ask(*association, find).Status(), 0xC001);

    DimseMessage lateCancel = MakeCancelRequest(find);
    association->SendRequest(lateCancel, uid::StudyRootFind);
    EXPECT_EQ(Ask(*association, Request(CommandField::NActionRequest, CommitmentClass)).Field(),
              CommandField::NActionResponse);
    EXPECT_THAT(seen, ElementsAre("QueryRequest C-FIND", "NormalisedReceived N-ACTION"));
}

TEST_F(Server, AnUnknownCommandAbortsTheAssociationAndIsReported) {
    std::string reported;
    events->On("InfoMessage", [&](IncomingCall& call) { reported = call[0].Text() + " " + call[1].Text(); });
    EXPECT_EQ(ErrorOf([&] { Ask(Request(CommandField{0x40}, uid::Verification)); }), Error::AbortReceived);
    PumpUntil([&] { return !reported.empty(); });
    EXPECT_EQ(reported, "1 Internal error: bad command");
}

TEST_F(Server, ReportsAReleaseOnlyWhenTheSettingAllows) {
    int closed = 0;
    events->On("AssociationClosed", [&](IncomingCall&) { ++closed; });
    Open()->ReleaseAssociation();
    Ask(MakeEchoRequest());
    EXPECT_EQ(closed, 0);

    const ScopedSetting setting("DisableAssociationClosed", 0, 1);
    Open()->ReleaseAssociation();
    EXPECT_TRUE(PumpUntil([&] { return closed == 1; }));
}

TEST_F(Server, AnImageThatTheHostNeverSawIsNotAnsweredWithSuccess) {
    events->On("ImageReceived", [](IncomingCall&) {});
    EXPECT_EQ(Ask(StoreRequest()).Status(), status::Success);
    // With nobody listening, nobody keeps it.
    events.reset();
    EXPECT_EQ(Ask(StoreRequest()).Status(), status::OutOfResources);

    events.emplace(server);
    const auto association = Open();
    DimseMessage request = StoreRequest();
    association->SendRequest(request, ImageClass);
    DestroyWindow(NotificationWindow());
    EXPECT_EQ(association->Receive().Status(), status::OutOfResources);
}

TEST_F(Server, MayBeReleasedInsideAnEventWhileAQueryWaitsForTheHost) {
    Value query;
    events->On("QueryRequest", [&](IncomingCall& call) { query = call[0]; });
    const auto querying = Open();
    DimseMessage find = FindRequest();
    querying->SendRequest(find, uid::StudyRootFind);
    ASSERT_TRUE(PumpUntil([&] { return query.Object() != nullptr; }));

    events->On("VerifyReceived", [&](IncomingCall&) { ReleaseServer(); });
    ErrorOf([&] { Ask(MakeEchoRequest()); });

    EXPECT_FALSE(IsPortTaken(port));
    EXPECT_EQ(NotificationWindow(), nullptr);
    EXPECT_EQ(ErrorOf([&] { query.Call("SendStatus", 0); }), Error::ConnectionClosed);
}

}  // namespace
}  // namespace halvane::test
