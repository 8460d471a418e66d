#include <gmock/gmock.h>

#include "frame/error.h"
#include "net/served_host.h"
#include "platform/format.h"
#include "support/apartment_object.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr short NoSync = 0;
constexpr short Async = 1;
constexpr short Sync = 2;

TEST(StandAloneConnection, WithoutAnAssociationItShowsNothingAndRefusesWhatNeedsOne) {
    const Value connection = Create("DicomConnection");
    const Value dataSet = Create("DicomDataSet");
    EXPECT_EQ(ErrorOf([&] { connection.Put("Mode", Async); }), Error::ConnectionModeFixed);
    EXPECT_EQ(ErrorOf([&] { connection.Get("CallingAET"); }), Error::NoAssociationOpen);
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendVerify"); }), Error::NoAssociationOpen);
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendImages", "a.dcm"); }), Error::NoAssociationOpen);
    EXPECT_EQ(ErrorOf([&] { connection.Call("Find", "STUDY", dataSet); }), Error::NoAssociationOpen);
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendStatus", 0); }), Error::SendStatusNotValid);
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendData", dataSet, 0); }), Error::SendDataNotValid);
    EXPECT_EQ(ErrorOf([&] { connection.Call("ReadURL", 5); }), Error::NotImageOrImages);
    connection.Call("Abort", 0, 0);

    EXPECT_EQ(connection.Get("Mode").Long(), Sync);
    EXPECT_EQ(connection.Get("LastAction").Text(), "None");
    EXPECT_EQ(connection.Get("Status").Text(), "short, invalid data");
    EXPECT_EQ(connection.Get("LastStatus").Long(), -1);
    EXPECT_EQ(connection.Get("Destination").Text(), "");
    EXPECT_EQ(connection.Get("Request").Object(), nullptr);
}

TEST(StandAloneConnection, SavesAnImageAndReadsItBackUnderAnyName) {
    Files files;
    const NoiseFile noise(files, 1, 16);
    const Value image = Create("DicomImages").Call("ReadFile", noise.path.wstring());
    const TempFolder folder;
    const std::filesystem::path path = folder / L"\u753B\u50CF.dcm";
    const Value connection = Create("DicomConnection");

    EXPECT_EQ(ErrorOf([&] { connection.Call("SaveImage", image, 5, true); }), Error::NotImageOrImages);
    connection.Call("SaveImage", image, path.wstring(), true);
    EXPECT_EQ(connection.Get("BytesSent").Double(), std::filesystem::file_size(path));

    connection.Call("ReadURL", L" " + path.wstring() + L" ");
    EXPECT_TRUE(noise.IsIn(connection.Get("ReturnedImages").Get("Item", 1)));
}

TEST(Connections, KeepTheirOrderAndTheirMembersAlive) {
    const Value global = Create("DicomGlobal");
    const auto liveCount = [&] { return global.Get("CurrentConnections").Get("Count").Long(); };
    ASSERT_TRUE(PumpUntil([&] { return liveCount() == 0; }));

    const Value list = Create("DicomConnections");
    for (const char* name : {"A", "B", "C"}) {
        list.Call("AddNew").Put("Tag", name);
    }
    list.Call("Move", 1, 3);
    list.Call("Add", list.Get("Item", 2));
    EXPECT_EQ(ErrorOf([&] { list.Call("Move", 1, 5); }), Error::SubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { list.Call("Add", global); }), Error::InvalidObjectType);

    std::string order;
    for (const Value& connection : list.Items()) {
        order += connection.Get("Tag").Text();
    }
    EXPECT_EQ(order, "BCAC");
    EXPECT_EQ(list.Call("IndexOf", list.Get("Item", 4)).Long(), 2);
    EXPECT_EQ(liveCount(), 3);
    list.Call("Clear");
    EXPECT_EQ(liveCount(), 0);
}

/// Connections of a server that call that same server. Their operations cannot end while the test holds back the
/// server's events, which makes "still running" certain.
class Connection : public ServedHost {
protected:
    void SetUp() override {
        ServedHost::SetUp();
        events_->On("ActionComplete", [this](IncomingCall& call) {
            if (IsOutgoing(call[0])) {
                actions_.push_back(
                    Format("%s [%s] %s", call[1].Text(), call[2].Text(), call[3].Bool() ? "ok" : call[4].Text()));
            }
        });
    }

    static bool IsOutgoing(const Value& connection) { return connection.Get("Operation").Text() == "None"; }

    static void Finish(const Value& connection) {
        ASSERT_TRUE(PumpUntil([&] { return connection.Get("isReady").Bool(); }));
    }

    void AwaitActions(std::size_t count) const {
        ASSERT_TRUE(PumpUntil([&] { return actions_.size() >= count; }));
    }

    Value Open() const {
        Value connection = server_.Call("New", "DicomConnection");
        for (const std::string& sopClass : {std::string(uid::PatientRootFind), std::string(uid::PatientRootMove),
                                            Described({1, 1, 1, 8})->GetString(tag::SOPClassUID)}) {
            connection.Get("Contexts").Call("Add", sopClass);
        }
        connection.Call("SetDestination", Loopback, port_, "USER", "PROVIDER");
        Finish(connection);
        return connection;
    }

    static Value Identifier() {
        Value identifier = Create("DicomDataSet");
        identifier.Put("PatientID", "7");
        return identifier;
    }

    std::vector<std::string> actions_;
};

TEST_F(Connection, AFailedOperationIsReportedWithItsTagAndTheNextOneRuns) {
    const Value connection = server_.Call("New", "DicomConnection");
    connection.Put("Tag", "first");
    connection.Call("SetDestination", Loopback, FreePort(), "USER", "PROVIDER");
    connection.Put("Tag", "second");
    connection.Call("Wait");
    EXPECT_EQ(connection.Get("LastError").Text(), "Failed to connect at TCP level");

    connection.Call("SetDestination", Loopback, port_, " USER ", "PROVIDER");
    Finish(connection);
    EXPECT_EQ(connection.Get("CallingAET").Text(), "USER");
    connection.Call("SendVerify");
    AwaitActions(3);
    EXPECT_THAT(actions_, ElementsAre("SetDestination [first] Failed to connect at TCP level",
                                      "SetDestination [second] ok", "Sendverify [second] ok"));

    connection.Call("Close");
    EXPECT_EQ(ErrorOf([&] { connection.Call("ReadURL", "a.dcm"); }), Error::ConnectionClosed);
}

TEST_F(Connection, MethodsMayNotOverlapWithoutSynchronisation) {
    const Value connection = server_.Call("New", "DicomConnection");
    connection.Put("Mode", NoSync);
    connection.Call("SetDestination", Loopback, port_, "USER", "PROVIDER");
    EXPECT_FALSE(connection.Get("isReady").Bool());
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendVerify"); }), Error::OverlappingMethods);
    EXPECT_EQ(ErrorOf([&] { connection.Call("Wait"); }), Error::OverlappingMethods);
    EXPECT_EQ(ErrorOf([&] { connection.Put("Mode", Async); }), Error::ConnectionModeFixed);

    AwaitActions(1);
    connection.Call("SendVerify");
    AwaitActions(2);
    EXPECT_THAT(connection.Get("Status").Array<long>(), ElementsAre(0));
}

TEST_F(Connection, EveryResponseOfAFindIsAnnouncedAndTheDefaultStatusEndsAnAbandonedOne) {
    std::vector<std::string> updates;
    events_->On("ActionUpdate", [&](IncomingCall& call) {
        updates.push_back(Format("%s %i %i %i", call[3].Text(), call[4].Long(), call[5].Long(), call[6].Long()));
    });
    events_->On("QueryRequest", [&](IncomingCall& call) {
        const Value request = call[0];
        EXPECT_EQ(request.Get("Root").Text(), "PATIENT");
        EXPECT_EQ(ErrorOf([&] { request.Call("Close"); }), Error::CloseNotAllowed);
        EXPECT_EQ(ErrorOf([&] { request.Call("SendImages", "a.dcm"); }), Error::SendImagesNotValid);
        EXPECT_EQ(ErrorOf([&] { request.Call("SendData", server_, 0xFF00); }), Error::NotDataSetOrDataSets);
        request.Call("SendData", request.Get("Request"), 0xFF00);
        request.Call("SendData", request.Get("Request"), 0xFF00);
    });
    server_.Put("DefaultStatus", 0xA700);

    const Value connection = Open();
    connection.Call("Find", "PATIENT", Identifier());
    AwaitActions(2);
    EXPECT_THAT(updates, ElementsAre("DataSet 1 1 0", "DataSet 2 2 0", "Response 3 2 0"));
    EXPECT_THAT(connection.Get("Status").Array<long>(), ElementsAre(0xFF00, 0xFF00, 0xA700));
    EXPECT_EQ(connection.Get("ReturnedDataSets").Get("Item", 2).Get("PatientID").Text(), "7");
}

TEST_F(Connection, AnAnswerThatFailsEndsItsRequestButNotTheNext) {
    long answer = 0xFF00;
    events_->On("QueryRequest", [&](IncomingCall& call) { call[0].Call("SendStatus", std::exchange(answer, 0)); });
    const Value connection = Open();
    for (const long expected : {0xCFFF, 0}) {
        connection.Call("Find", "PATIENT", Identifier());
        Finish(connection);
        EXPECT_EQ(connection.Get("LastStatus").Long(), expected);
    }
}

TEST_F(Connection, AnImageThatCouldNotBeSavedIsNotAcknowledgedByDefault) {
    const TempFolder folder;
    std::filesystem::path target;
    server_.Put("AsyncReceive", true);
    events_->On("ImageReceivedAsync",
                [&](IncomingCall& call) { call[0].Call("SaveImage", call[1], target.wstring(), true); });

    const NoiseFile noise(files_, 1, 16);
    const Value connection = Open();
    for (const auto& [name, expected] : {std::pair("missing/a.dcm", 0xA700), std::pair("a.dcm", 0)}) {
        target = folder / name;
        connection.Call("SendImages", noise.path.wstring());
        Finish(connection);
        EXPECT_EQ(connection.Get("LastStatus").Long(), expected);
    }
    EXPECT_TRUE(noise.IsAtEndOf(ReadBytes(target)));
}

TEST_F(Connection, AMovedImageIsTracedToItsRequesterAndTheMoveIsAnsweredAfterClose) {
    Value move;
    std::string originator;
    server_.Put("AsyncReceive", true);
    events_->On("QueryRequest", [&](IncomingCall& call) { move = call[0]; });
    events_->On("ImageReceivedAsync", [&](IncomingCall& call) {
        originator = call[0].Get("MoveOriginator").Get("Tag").Text();
        call[0].Call("SendStatus", 0);
    });
    const Value connection = Open();
    connection.Put("Tag", "requester");
    connection.Call("Move", "PATIENT", "HERE", Identifier());
    ASSERT_TRUE(PumpUntil([&] { return move.Object() != nullptr; }));
    EXPECT_EQ(move.Get("Destination").Text(), "HERE");

    move.Call("SetDestination", Loopback, port_, "PROVIDER", "HERE");
    Finish(move);
    move.Call("SendImages", NoiseFile(files_, 1, 16).path.wstring());
    Finish(move);
    move.Call("Close");
    move.Call("SendStatus", 0);
    Finish(connection);
    EXPECT_EQ(originator, "requester");
    EXPECT_THAT(connection.Get("Status").Array<long>(), ElementsAre(0xFF00, 0));
    EXPECT_EQ(ErrorOf([&] { move.Call("SendStatus", 0); }), Error::ConnectionClosed);
}

TEST_F(Connection, AnIdleIncomingAssociationIsAbortedAtOnce) {
    Value incoming;
    events_->On("AssociationRequest2", [&](IncomingCall& call) { incoming = call[0]; });
    const Value connection = Open();
    incoming.Call("Abort", 2, 0);
    EXPECT_TRUE(PumpUntil([&] { return connection.Get("Association").Long() == 0; }, std::chrono::seconds(10)));
}

TEST_F(Connection, EachEndShowsTheOthersAddressAndTheSameOneForThisComputer) {
    Value incoming;
    events_->On("AssociationRequest2", [&](IncomingCall& call) { incoming = call[0]; });
    const Value connection = server_.Call("New", "DicomConnection");
    connection.Call("SetDestination", "localhost", port_, "USER", "PROVIDER");
    Finish(connection);

    EXPECT_EQ(connection.Get("RemoteIP").Text(), Loopback);
    EXPECT_EQ(incoming.Get("RemoteIP").Text(), Loopback);
    EXPECT_EQ(connection.Get("LocalIP").Text(), incoming.Get("LocalIP").Text());
    EXPECT_EQ(incoming.Get("LocalPort").Long(), port_);
    EXPECT_NE(connection.Get("LocalPort").Long(), 0);
    EXPECT_NE(connection.Get("LocalPort").Long(), port_);
}

TEST_F(Connection, LettingGoReleasesTheAssociationAfterTheLastOperation) {
    const PeerServer peer({"storescp", "-v", "--ignore"});
    {
        const Value connection = server_.Call("New", "DicomConnection");
        connection.Call("SetDestination", Loopback, peer.Port(), "USER", "PROVIDER");
        connection.Call("SendImages", NoiseFile(files_, 1, 16).path.wstring());
    }
    AwaitActions(2);
    EXPECT_TRUE(peer.WaitForOutput("Association Release"));
    EXPECT_THAT(peer.Output(), HasSubstr("Received Store Request"));
}

TEST_F(Connection, OneThatOutlivesItsServerRaisesAndAStalledMoveDoesNotHoldTheServerUp) {
    Value move;
    events_->On("QueryRequest", [&](IncomingCall& call) { move = call[0]; });
    const Value connection = Open();
    connection.Call("Move", "PATIENT", "THERE", Identifier());
    ASSERT_TRUE(PumpUntil([&] { return move.Object() != nullptr; }));

    // It cannot answer, as this thread dispatches no more messages.
    const Value destination = Create("DicomServer");
    const long destinationPort = FreePort();
    ASSERT_TRUE(destination.Call("Listen", destinationPort).Bool());
    move.Call("SetDestination", Loopback, destinationPort, "PROVIDER", "THERE");
    events_.reset();
    server_ = {};

    EXPECT_THAT(move.Get("LastError").Text(), testing::Not(HasSubstr("Timed-out")));
    EXPECT_EQ(move.Get("CallingAET").Text(), "USER");
    EXPECT_EQ(ErrorOf([&] { move.Call("SendStatus", 0); }), Error::ConnectionClosed);
    EXPECT_EQ(ErrorOf([&] { connection.Call("ReadURL", "a.dcm"); }), Error::ConnectionClosed);
}

/// Objects of the host's in the Tags of connections, each noting the threads that touch it.
class HostObjectsInTags : public ServedHost {
protected:
    Variant NewObject() {
        records_.push_back(std::make_shared<ApartmentRecord>());
        return Variant(MakeApartmentObject(records_.back()));
    }

    void ExpectAllReleasedHere() const {
        EXPECT_TRUE(PumpUntil([&] { return std::ranges::all_of(records_, &ApartmentRecord::isReleased); }));
        for (const auto& record : records_) {
            EXPECT_EQ(record->strayCalls, 0);
        }
    }

    std::vector<std::shared_ptr<ApartmentRecord>> records_;
};

TEST_F(HostObjectsInTags, AnIncomingConnectionsTagIsReleasedOnTheHostsThread) {
    events_->On("AssociationRequest2", [this](IncomingCall& call) { call[0].Put("Tag", NewObject()); });
    Run({"storescu"}, {NoiseFile(files_, 1, 16).path});
    ASSERT_EQ(received_.size(), 1u);
    ExpectAllReleasedHere();
}

TEST_F(HostObjectsInTags, AnOutgoingConnectionsTagsAndTheirCopiesInItsActionsAreReleasedOnTheHostsThread) {
    const PeerServer peer({"storescp", "-v", "--ignore"});
    int completed = 0;
    events_->On("ActionComplete", [&](IncomingCall& call) {
        EXPECT_EQ(call[2].Type(), VT_DISPATCH);
        ++completed;
    });
    {
        const Value connection = server_.Call("New", "DicomConnection");
        connection.Put("Tag", NewObject());
        connection.Call("SetDestination", Loopback, peer.Port(), "USER", "PROVIDER");
        connection.Put("Tag", NewObject());
        connection.Call("SendImages", NoiseFile(files_, 1, 16).path.wstring());
    }
    // The peer takes one association at a time.
    EXPECT_TRUE(
        PumpUntil([&] { return completed == 2 && peer.Output().find("Association Release") != std::string::npos; }));
    {
        const Value connection = Create("DicomConnection");
        connection.Put("Tag", NewObject());
        connection.Call("SetDestination", Loopback, peer.Port(), "USER", "PROVIDER");
        connection.Call("SendVerify");
    }
    ExpectAllReleasedHere();
}

/// Images that the host keeps in streams and database fields of its own, each noting the threads that touch it.
class HostStreamsAndFields : public ServedHost {
protected:
    struct Kind {
        const char* name;
        Variant (*make)(const std::shared_ptr<ApartmentRecord>&, Bytes);
        /// What reading one that ends too soon raises.
        Error cut;
    };

    static constexpr Kind kinds[] = {
        {"stream",
         [](const std::shared_ptr<ApartmentRecord>& record, Bytes contents) {
             return Variant(MakeApartmentStream(record, std::move(contents)));
         },
         Error::EndOfFile},
        {"field",
         [](const std::shared_ptr<ApartmentRecord>& record, Bytes contents) {
             return Variant(MakeApartmentField(record, std::move(contents)));
         },
         Error::EndOfField},
    };

    /// Gives a new object to a call. The host lets go of it as soon as the call returns, and the module must then have
    /// done with it. Returns what the call raised.
    Error GiveAndLetGo(const Kind& kind, Bytes contents, const std::function<void(const Variant&)>& call) {
        records_.push_back(std::make_shared<ApartmentRecord>());
        const Error error = ErrorOf([&] { call(kind.make(records_.back(), std::move(contents))); });
        EXPECT_TRUE(records_.back()->isReleased) << "held after the host let go";
        return error;
    }

    Error SendAndLetGo(const Value& connection, const Kind& kind, Bytes contents) {
        return GiveAndLetGo(kind, std::move(contents),
                            [&](const Variant& object) { connection.Call("SendImages", object); });
    }

    /// Returns what was written.
    Bytes SaveAndLetGo(const Value& connection, const Kind& kind, const Value& image) {
        EXPECT_EQ(
            GiveAndLetGo(kind, {}, [&](const Variant& object) { connection.Call("SaveImage", image, object, true); }),
            NoError);
        connection.Call("Wait");
        EXPECT_EQ(connection.Get("LastError").Text(), "");
        return records_.back()->written;
    }

    void ExpectNoStrayCalls() const {
        for (const auto& record : records_) {
            EXPECT_TRUE(record->isReleased);
            EXPECT_EQ(record->strayCalls, 0);
        }
    }

    std::vector<std::shared_ptr<ApartmentRecord>> records_;
};

TEST_F(HostStreamsAndFields, AreReadOnTheHostsThreadAloneAndOneThatCannotBeReadFailsAsAMissingFileDoes) {
    const NoiseFile noise(files_, 1, 64);
    const Bytes whole = ReadBytes(noise.path);
    const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);

    // Each sends the image that can be read and then the one that cannot.
    const struct {
        const char* path;
        std::function<void(const Kind&, const TempFolder&)> send;
    } paths[] = {
        {"a synchronous connection",
         [&](const Kind& kind, const TempFolder& folder) {
             const PeerServer peer({"storescp", "-od", folder.Path()});
             const Value connection = Create("DicomConnection");
             connection.Call("SetDestination", Loopback, peer.Port(), "USER", "PROVIDER");
             EXPECT_EQ(SendAndLetGo(connection, kind, whole), NoError);
             EXPECT_EQ(SendAndLetGo(connection, kind, cut), kind.cut);
         }},
        {"an asynchronous connection",
         [&](const Kind& kind, const TempFolder& folder) {
             const PeerServer peer({"storescp", "-od", folder.Path()});
             const Value connection = server_.Call("New", "DicomConnection");
             connection.Call("SetDestination", Loopback, peer.Port(), "USER", "PROVIDER");
             EXPECT_EQ(SendAndLetGo(connection, kind, whole), NoError);
             connection.Call("Wait");
             EXPECT_EQ(connection.Get("LastError").Text(), "");
             EXPECT_EQ(SendAndLetGo(connection, kind, cut), NoError);
             connection.Call("Wait");
             EXPECT_THAT(connection.Get("LastError").Text(), HasSubstr(ErrorMessage(kind.cut)));
         }},
        {"a served C-GET",
         [&](const Kind& kind, const TempFolder& folder) {
             Value served;
             events_->On("QueryRequest", [&](IncomingCall& call) {
                 served = call[0];
                 EXPECT_EQ(SendAndLetGo(served, kind, whole), NoError);
                 EXPECT_EQ(SendAndLetGo(served, kind, cut), NoError);
                 served.Call("SendStatus", 0);
             });
             EXPECT_THAT(Run({"getscu", "-v", "-od", folder.Path(), "-k", "PatientID=1"}),
                         HasSubstr("SubOperationsCompleteOneOrMoreFailures"));
             EXPECT_EQ(served.Get("NumberCompleted").Long(), 1);
             EXPECT_EQ(served.Get("NumberFailed").Long(), 1);
         }},
        {"a served C-MOVE",
         [&](const Kind& kind, const TempFolder& folder) {
             const long destination = FreePort();
             Value served;
             events_->On("QueryRequest", [&](IncomingCall& call) {
                 served = call[0];
                 served.Call("SetDestination", Loopback, destination, "PROVIDER", served.Get("Destination"));
                 EXPECT_EQ(SendAndLetGo(served, kind, whole), NoError);
                 EXPECT_EQ(SendAndLetGo(served, kind, cut), NoError);
                 served.Call("SendStatus", 0);
             });
             const PeerResult result = RunPeerPumping(Calling(
                 {"movescu", "-v", "+P", std::to_string(destination), "-od", folder.Path(), "-k", "PatientID=1"}));
             EXPECT_THAT(result.output, HasSubstr("SubOperationsCompleteOneOrMoreFailures"));
             EXPECT_EQ(served.Get("NumberCompleted").Long(), 1);
             EXPECT_EQ(served.Get("NumberFailed").Long(), 1);
         }},
    };
    for (const auto& path : paths) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(Format("%s through %s", kind.name, path.path));
            const TempFolder folder;
            path.send(kind, folder);
            EXPECT_TRUE(noise.IsAtEndOf(ReadBytes(folder / ("SC." + noise.uid))));
        }
    }
    ExpectNoStrayCalls();
}

TEST_F(HostStreamsAndFields, AnImageIsSavedIntoThemOnTheHostsThreadAlone) {
    const NoiseFile noise(files_, 1, 64);
    const Value file = Create("DicomImages").Call("ReadFile", noise.path.wstring());
    const Bytes expected = file.Call("WriteArray", true).Bytes();
    int reported = 0;
    events_->On("ActionComplete", [&](IncomingCall& call) {
        EXPECT_EQ(call[1].Text(), "SaveImage");
        EXPECT_TRUE(call[3].Bool());
        ++reported;
    });
    server_.Put("AsyncReceive", true);
    const struct {
        const char* path;
        std::function<Bytes(const Kind&)> save;
    } paths[] = {
        {"a synchronous connection",
         [&](const Kind& kind) { return SaveAndLetGo(Create("DicomConnection"), kind, file); }},
        {"an asynchronous connection",
         [&](const Kind& kind) { return SaveAndLetGo(server_.Call("New", "DicomConnection"), kind, file); }},
        {"a connection that received the image",
         [&](const Kind& kind) {
             Bytes written;
             events_->On("ImageReceivedAsync", [&](IncomingCall& call) {
                 written = SaveAndLetGo(call[0], kind, call[1]);
                 call[0].Call("SendStatus", 0);
             });
             Run({"storescu"}, {noise.path});
             return written;
         }},
    };
    for (const auto& path : paths) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(Format("%s through %s", kind.name, path.path));
            EXPECT_EQ(path.save(kind), expected);
        }
    }
    // The background connection and the receiving one still report each save.
    EXPECT_TRUE(PumpUntil([&] { return reported == 4; }));
    ExpectNoStrayCalls();
}

}  // namespace
}  // namespace halvane::test
