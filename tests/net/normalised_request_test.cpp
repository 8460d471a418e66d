#include <gmock/gmock.h>

#include "net/association.h"
#include "net/normalised_host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

constexpr const char* Step = uid::ModalityPerformedProcedureStep;
constexpr const char* Commitment = uid::StorageCommitmentPush;
constexpr const char* CommitmentInstance = uid::StorageCommitmentPushInstance;
constexpr Tag TransactionUID{0x0008, 0x1195};
constexpr Tag StepStatus{0x0040, 0x0252};
constexpr short Async = 1;

/// A server that keeps each normalised request, and then leaves it to `answer_`.
class Normalised : public ServedHost {
protected:
    void SetUp() override {
        ServedHost::SetUp();
        events_->On("NormalisedReceived", [this](IncomingCall& call) {
            commands_.push_back(call[0].Get("Command"));
            requests_.push_back(call[0].Get("Request"));
            answer_(call[0]);
        });
        events_->On("EventReport", [this](IncomingCall& call) {
            reports_.push_back(call[1].Text() + " " + TextOf(call[2], TransactionUID));
        });
    }

    Value Open(Value connection = Create("DicomConnection")) const {
        for (const char* sopClass : {Step, Commitment, uid::Verification}) {
            connection.Get("Contexts").Call("Add", sopClass);
        }
        WhileServing([&] {
            connection.Call("SetDestination", Loopback, port_, "USER", "PROVIDER");
            connection.Call("Wait");
        });
        return connection;
    }

    /// Returns the server's connection, once it has answered.
    Value AskForCommitment(const Value& user) {
        Value provider;
        answer_ = [&](const Value& connection) {
            connection.Call("SendStatus", 0);
            provider = connection;
        };
        WhileServing([&] {
            user.Call("NAction", Commitment, CommitmentInstance, 1, transaction_);
            user.Call("Wait");
        });
        return provider;
    }

    void Report(const Value& connection) const {
        connection.Call("NEventReport", Commitment, CommitmentInstance, 2, transaction_);
    }

    const Value transaction_ = DataSetOf({{TransactionUID, "1.2.9"}});
    std::function<void(const Value&)> answer_ = [](const Value& connection) { connection.Call("SendStatus", 0); };
    std::vector<Value> commands_;
    std::vector<Value> requests_;
    std::vector<std::string> reports_;
};

TEST_F(Normalised, AProcedureStepIsCreatedSetReadAndDeleted) {
    const Value user = Open();
    answer_ = [](const Value& connection) {
        const bool isSet = connection.Get("Operation").Text() == "N-SET";
        connection.Call("SendData", DataSetOf({{tag::SOPInstanceUID, "1.2.7"}, {StepStatus, "SEEN"}}),
                        isSet ? 0xC000 : 0);
    };
    WhileServing([&] {
        user.Call("NCreate", Step, "", DataSetOf({{StepStatus, "IN PROGRESS"}}));
        EXPECT_EQ(user.Get("LastInstanceUID").Text(), "1.2.7");
        EXPECT_EQ(TextOf(user.Get("ReturnedDataSet"), StepStatus), "SEEN");
        user.Call("NSet", Step, "1.2.7", DataSetOf({{StepStatus, "COMPLETED"}}));
        EXPECT_THAT(user.Get("Status").Array<long>(), ElementsAre(0xC000));
        user.Call("NGet", Step, "1.2.7", DataSetOf({{StepStatus, ""}, {tag::PatientID, ""}}));

        // Requests that fail before they are sent leave nothing behind for the next.
        EXPECT_EQ(ErrorOf([&] { user.Call("NSet", Step, "1.2.7", server_); }), Error::InvalidObjectType);
        EXPECT_EQ(ErrorOf([&] { user.Call("NSet", uid::Printer, "1.2.7", transaction_); }),
                  Error::AbstractSyntaxNotNegotiated);
        user.Call("NDelete", Step, "1.2.7");
        EXPECT_EQ(user.Get("LastAction").Text(), "NDelete");
    });

    ASSERT_EQ(commands_.size(), 4U);
    EXPECT_FALSE(Has(commands_[0], tag::AffectedSOPInstanceUID));
    EXPECT_EQ(TextOf(requests_[0], StepStatus), "IN PROGRESS");
    EXPECT_EQ(TextOf(commands_[1], tag::RequestedSOPInstanceUID), "1.2.7");
    EXPECT_EQ(TextOf(requests_[1], StepStatus), "COMPLETED");
    EXPECT_EQ(Element(commands_[2], tag::AttributeIdentifierList).Get("VM").Long(), 2);
    for (const Value& command : {commands_[2], commands_[3]}) {
        EXPECT_EQ(Element(command, tag::CommandDataSetType).Get("Value").Long(), 0x0101);
    }
}

TEST_F(Normalised, ASettingNamesTheNewInstanceHere) {
    const ScopedSetting setting("KodakPrinterBugWorkAround", 1, 0);
    const Value user = Open();
    WhileServing([&] { user.Call("NCreate", Step, "", transaction_); });
    EXPECT_NE(user.Get("LastInstanceUID").Text(), "");
    EXPECT_EQ(user.Get("LastInstanceUID").Text(), TextOf(commands_.at(0), tag::AffectedSOPInstanceUID));
}

TEST_F(Normalised, AServedRequestShowsTheInstanceThatItIsAbout) {
    std::vector<std::string> seen;
    answer_ = [&](const Value& connection) {
        seen.push_back(connection.Get("Operation").Text() + " " + connection.Get("LastInstanceUID").Text());
        connection.Call("SendStatus", 0);
    };
    events_->On("EventReport",
                [&](IncomingCall& call) { seen.push_back("N-EVENT-REPORT " + call[0].Get("LastInstanceUID").Text()); });
    const Value user = Open();
    WhileServing([&] {
        user.Call("NAction", Commitment, CommitmentInstance, 1, transaction_);
        user.Call("NSet", Step, "1.2.7", transaction_);
        user.Call("NGet", Step, "1.2.8", DataSetOf({{StepStatus, ""}}));
        user.Call("NDelete", Step, "1.2.9");
        user.Call("NCreate", Step, "1.2.10", transaction_);
        // One that leaves the instance to us shows none, not the last one's.
        user.Call("NCreate", Step, "", transaction_);
        user.Call("NEventReport", Commitment, CommitmentInstance, 2, transaction_);
    });
    EXPECT_THAT(
        seen, ElementsAre(std::string("N-ACTION ") + CommitmentInstance, "N-SET 1.2.7", "N-GET 1.2.8", "N-DELETE 1.2.9",
                          "N-CREATE 1.2.10", "N-CREATE ", std::string("N-EVENT-REPORT ") + CommitmentInstance));
}

TEST_F(Normalised, CommitmentIsReportedOnTheAssociationThatAskedForIt) {
    const Value user = Open(server_.Call("New", "DicomConnection"));
    const Value provider = AskForCommitment(user);
    EXPECT_EQ(TextOf(commands_.at(0), tag::ActionTypeID), "1");
    EXPECT_EQ(TextOf(requests_.at(0), TransactionUID), "1.2.9");

    Report(provider);
    EXPECT_EQ(provider.Get("LastStatus").Long(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !reports_.empty(); }));
    EXPECT_THAT(reports_, ElementsAre("2 1.2.9"));
}

TEST_F(Normalised, AReportIsSentOnAnAssociationOfItsOwnWhileTheWorkerWatchesIt) {
    const Value user = Open(server_.Call("New", "DicomConnection"));
    ASSERT_EQ(user.Get("Mode").Long(), Async);
    events_->On("EventReport", [](IncomingCall& call) {
        Sleep(250);  // the response comes when the worker has had time to look for it
        call.Set(3, 0x0113);
    });
    WhileServing([&] { Report(user); });
    EXPECT_EQ(user.Get("LastStatus").Long(), 0x0113);
}

TEST_F(Normalised, AStandAloneConnectionAnswersAReportWhenItChecksForEvents) {
    const Value user = Open();
    const Value provider = AskForCommitment(user);
    auto reported = std::async(std::launch::async, [&] { Report(provider); });
    ASSERT_TRUE(PumpUntil([&] {
        user.Call("CheckForEvents");
        return user.Get("Request").Object() != nullptr;
    }));
    reported.get();
    EXPECT_EQ(TextOf(user.Get("Request"), TransactionUID), "1.2.9");
    EXPECT_EQ(provider.Get("LastStatus").Long(), 0);
}

TEST_F(Normalised, AReportMayComeBeforeTheAnswerToTheRequest) {
    const Value user = Open();
    answer_ = [this](const Value& connection) {
        Report(connection);
        connection.Call("SendStatus", 0x0107);
    };
    WhileServing([&] { user.Call("NAction", Commitment, CommitmentInstance, 1, transaction_); });
    EXPECT_EQ(user.Get("LastStatus").Long(), 0x0107);
    EXPECT_EQ(TextOf(user.Get("Request"), TransactionUID), "1.2.9");
}

TEST_F(Normalised, ARequestThatCrossesAReportIsServedAfterIt) {
    const Value user = Open();
    const Value provider = AskForCommitment(user);
    const double sentBefore = provider.Get("BytesSent").Double();
    auto verified = std::async(std::launch::async, [&] {
        PumpUntil([&] { return provider.Get("BytesSent").Double() > sentBefore; });
        user.Call("SendVerify");
    });
    Report(provider);
    WhileServing([&] { verified.get(); });
    EXPECT_EQ(provider.Get("LastStatus").Long(), 0);
    EXPECT_EQ(user.Get("LastStatus").Long(), 0);
}

TEST_F(Normalised, AReportThatThePeerLeavesUnansweredEndsWithItsAssociation) {
    const Value user = Open();
    const Value provider = AskForCommitment(user);
    const double sentBefore = provider.Get("BytesSent").Double();
    const auto closed = std::async(std::launch::async, [&] {
        PumpUntil([&] { return provider.Get("BytesSent").Double() > sentBefore; });
        user.Call("Close");
    });
    EXPECT_EQ(ErrorOf([&] { Report(provider); }), Error::Text);
    EXPECT_THAT(provider.Get("LastError").Text(), StartsWith("Nevent report interrupted"));
}

TEST(NormalisedResponses, OneOfTheWrongKindIsRecordedAndRaised) {
    const auto listener = Listener::Open(0, *ResolveAddress(Loopback));
    const auto peer = std::async(std::launch::async, [&] {
        const auto association = Make<CAssociationSocketIn>(listener->Accept());
        association->ReadAssociateRequest();
        association->Accept();
        const DimseMessage response = BuildResponseCommand(association->Receive(), status::Success);
        response.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(CommandField::NGetResponse));
        association->Send(response);
    });
    const Value user = Create("DicomConnection");
    EXPECT_EQ(ErrorOf([&] { user.Call("NDelete", Step, "1.2"); }), Error::NoAssociationOpen);
    user.Get("Contexts").Call("Add", Step);
    user.Call("SetDestination", Loopback, long{listener->Port()}, "USER", "PROVIDER");
    EXPECT_EQ(ErrorOf([&] { user.Call("NDelete", Step, "1.2"); }), Error::InvalidResponseCommand);
    EXPECT_EQ(user.Get("ReturnedResponses").Get("Count").Long(), 1);
}

}  // namespace
}  // namespace halvane::test
