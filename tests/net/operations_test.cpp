/*
 * Exercises the sending of images, statuses, created data sets and queries over loopback
 * associations, with the fixture itself passed in as the Conversation. The functions under test
 * reach their sockets through its overrides and leave results in its fields, which the tests
 * compare with what each peer received. Of its two links, requester_ carries the request being
 * served, its responses and the stores of a C-GET; destination_ carries outgoing queries and the
 * other stores. Store answers have to be queued right before the stores they answer, because they
 * are bound to the message ids that come next.
 */
#include "net/operations.h"

#include <functional>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/error.h"
#include "frame/uids.h"
#include "net/retrieval.h"
#include "support/host.h"
#include "support/network.h"

// The test plays the peer on the same thread: it sends its answers beforehand, and reads what it was sent afterwards.

namespace halvane::test {
namespace {

using testing::ElementsAre;
using enum CommandField;

constexpr std::uint16_t CannotPerformSubOperations = 0xA702;
/// Of the storage class, which each Link proposes after the query's.
constexpr std::uint8_t StorageContext = 3;

/// Both ends of one association.
struct Link {
    // Opening an association needs both ends to act at once, since the opening end waits for the
    // other's answer. The provider's half therefore runs on a second thread.
    Link() {
        // Port 0 lets the system choose a free port, which listener->Port() then reports, so two
        // links can exist side by side.
        const auto listener = Listener::Open(0, *ResolveAddress(Loopback));
        auto accepted = std::async(std::launch::async, [&] {
            provider = Make<CAssociationSocketIn>(listener->Accept());
            provider->ReadAssociateRequest();
            provider->Accept();
        });
        const auto contexts = Make<CPresCxtList>();
        // The order fixes the context ids, which are odd and count up: the query gets 1, which
        // Command uses, and storage gets 3. CT and MR storage are left out, and some tests rely on
        // that.
        contexts->AddAbstractSyntax(uid::StudyRootFind, uid::ExplicitVRLittleEndian);
        contexts->AddAbstractSyntax(uid::SecondaryCaptureImageStorage, uid::ExplicitVRLittleEndian);
        user->Open({Loopback, listener->Port(), "ASKER", "ANSWERER"}, contexts);
        // Waits until the other thread has set provider and is done with the locals it captured by
        // reference, and rethrows whatever failed there.
        accepted.get();
    }

    SmartPtr<CAssociationSocketOut> user = Make<CAssociationSocketOut>();
    SmartPtr<CAssociationSocketIn> provider;
};

// Builds a command without a data set on the query's context. A status left out is not written at
// all, which is different from a status of 0.
DimseMessage Command(CommandField field, std::optional<std::uint16_t> status = {}) {
    DimseMessage message{.contextId = 1};
    message.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(field));
    if (status) {
        message.command->AddUS(tag::Status, *status);
    }
    return message;
}

SmartPtr<CMessage> Instance(const std::string& instance, const char* sopClass = uid::SecondaryCaptureImageStorage) {
    auto image = Make<CMessage>();
    image->AddString(tag::SOPClassUID, sopClass);
    image->AddString(tag::SOPInstanceUID, instance);
    return image;
}

/// The responses to the C-STORE requests to come, which take the module's next message ids in turn.
std::vector<DimseMessage> StoreResponses(std::initializer_list<std::optional<std::uint16_t>> statuses) {
    // Taking an id here uses it up, so the first store gets the one after it: if this returns 10,
    // the responses answer 11, 12 and so on. Taking another id between this call and the stores
    // would put them out of step.
    std::uint16_t id = NextMessageID();
    std::vector<DimseMessage> responses;
    for (const auto& status : statuses) {
        DimseMessage& response = responses.emplace_back(Command(CStoreResponse, status));
        response.contextId = StorageContext;
        response.command->AddUS(tag::MessageIDBeingRespondedTo, ++id);
    }
    return responses;
}

// Sums up a response in one comparable line, such as "FF00: 2 left, 1 done, 0 failed". Warnings
// are not in it; a test that needs them looks at counts_.
std::string Counted(const DimseMessage& response) {
    const CMessage& command = *response.command;
    return Format("%04X: %i left, %i done, %i failed", response.Status(),
                  command.GetUS(tag::NumberOfRemainingSubOperations),
                  command.GetUS(tag::NumberOfCompletedSubOperations), command.GetUS(tag::NumberOfFailedSubOperations));
}

// Plays the host: its flags decide what the code under test is given, and its callbacks record
// what that code does. Closing and ending merely set flags and touch no socket, so a test can
// still read what arrived afterwards.
class Operations : public testing::Test, public Conversation {
protected:
    // Null means that no request is being served, which tells a connection's own sending apart
    // from a C-MOVE or C-GET.
    SmartPtr<CAssociationSocketIn> Incoming() const override { return serving_ ? requester_.provider : nullptr; }
    DimseMessage Request() const override { return request_; }
    SmartPtr<CAssociationSocketOut> Outgoing() const override { return closed_ ? nullptr : destination_.user; }
    void CloseOutgoing() override { closed_ = true; }
    void EndRequest() override { ended_ = true; }
    void NoteCancelled() override { cancelled_ = true; }
    bool IsCancelled() const override { return cancelled_; }
    // Hands out a cancel once and clears it, so a later query in the same test is not cancelled by
    // it again.
    bool TakeCancelRequest() override { return std::exchange(cancelRequest_, false); }
    // Returned by reference, because the counts are updated in place and the tests set starting
    // values in the same field.
    SubOperations& Counts() override { return counts_; }
    SmartPtr<CMessage> Failures() const override { return failures_; }
    SmartPtr<CMessage> Errors() const override { return errors_; }
    void ResetReturnedDataSets() override {}
    void ResetReturnedImages() override {}
    // Data sets and images are recorded through this as well, so statuses_ holds the statuses in
    // the order of the callbacks, whatever came with them.
    void AddResponse(const SmartPtr<CMessage>& response) override { statuses_.push_back(response->GetUS(tag::Status)); }
    void AddDataSet(const SmartPtr<CMessage>& response, SmartPtr<CMessage>) override { AddResponse(response); }
    void AddImage(const SmartPtr<CMessage>& response, SmartPtr<CMessage>) override { AddResponse(response); }
    // Kept as a balance: 0 at the end means that as many ids were released as were registered.
    void RegisterMessageID(std::uint16_t) override { ++registered_; }
    void UnregisterMessageID(std::uint16_t) override { --registered_; }

    // Starts a request with message id 77. Clearing ended_ lets one test serve several requests in
    // turn; the counts, the failures and closed_ carry over from one to the next.
    void Serve(CommandField field) {
        request_ = Command(field);
        request_.command->AddUS(tag::MessageID, 77);
        serving_ = true;
        ended_ = false;
    }

    /// Sends instances 1.1, 1.2 and so on.
    void SendImages(int count) {
        // The numbering starts again with each call, so two batches can both hold an instance 1.1.
        std::vector<ImageSource> images;
        for (int number = 1; number <= count; ++number) {
            // The number is captured by value because the source runs later, inside HandleImages,
            // when the loop variable is gone.
            images.emplace_back([number](ReadExtent) { return Instance(Format("1.%i", number)); });
        }
        HandleImages(*this, images, nullptr, {});
    }

    /// An image that records how much of it is read.
    ImageSource Read(const std::string& instance, const char* sopClass = uid::SecondaryCaptureImageStorage) {
        return [this, instance, sopClass](ReadExtent extent) {
            reads_.push_back(instance + (extent == ReadExtent::Whole ? " whole" : " named"));
            return Instance(instance, sopClass);
        };
    }

    void DestinationAnswers(std::initializer_list<std::optional<std::uint16_t>> statuses) const {
        DestinationSends(StoreResponses(statuses));
    }

    void DestinationSends(const std::vector<DimseMessage>& messages) const {
        for (const DimseMessage& message : messages) {
            destination_.provider->Send(message);
        }
    }

    // Waits until a message is there at the serving end, so that a cancel is found when the code
    // under test looks for it. A failed ASSERT_TRUE leaves just this helper, and the test goes on.
    void RequesterSends(const DimseMessage& message) const {
        requester_.user->Send(message);
        ASSERT_TRUE(PumpUntil([&] { return requester_.provider->IsMessageWaiting(); }));
    }

    Link requester_;
    Link destination_;
    DimseMessage request_;
    bool serving_ = false, closed_ = false, ended_ = false, cancelled_ = false, cancelRequest_ = false;
    int registered_ = 0;
    SubOperations counts_;
    SmartPtr<CMessage> failures_ = Make<CMessage>();
    SmartPtr<CMessage> errors_ = Make<CMessage>();
    std::vector<int> statuses_;
    std::vector<std::string> reads_;
};

// The five images meet the queued messages in order. The stray cancel is passed over, 0 completes
// 1.1, 0xB007 is a warning for 1.2, 0xA700 fails 1.3, and the response without a status fails 1.4.
// The echo response then stops the sending at 1.5, which stays counted as remaining.
TEST_F(Operations, OnlyAStoreResponseWithASuccessStatusCompletesAStore) {
    destination_.provider->Send(Command(CCancelRequest));
    DestinationAnswers({0, 0xB007, 0xA700, std::nullopt});
    destination_.provider->Send(Command(CEchoResponse, 0));

    EXPECT_EQ(ErrorOf([&] { SendImages(5); }), Error::InvalidResponseCommand);
    // ProcessingFailure takes the place of the status that the fourth answer lacked. The fifth
    // store adds no entry, since what came back was no store response.
    EXPECT_THAT(statuses_, ElementsAre(0, 0xB007, 0xA700, status::ProcessingFailure));
    EXPECT_EQ(counts_.completed, 1);
    EXPECT_EQ(counts_.warning, 1);
    EXPECT_EQ(counts_.failed, 2);
    EXPECT_EQ(counts_.remaining, 1);
    EXPECT_EQ(failures_->GetString(tag::FailedSOPInstanceUIDList), "1.3\\1.4");
    EXPECT_FALSE(cancelled_);
    EXPECT_TRUE(destination_.user->HasEnded());
}

// Each case spoils the first of two answers and leaves the second intact. Accepting the spoilt one
// could credit an image with another's result, so the sending stops there.
TEST_F(Operations, AStoreResponseThatAnswersAnotherRequestOrComesOnAnotherContextFailsAndEndsTheAssociation) {
    const std::pair<const char*, std::function<void(DimseMessage&)>> outOfStep[] = {
        {"to the next request",
         [](DimseMessage& response) {
             response.command->AddUS(tag::MessageIDBeingRespondedTo,
                                     response.command->GetUS(tag::MessageIDBeingRespondedTo) + 1);
         }},
        {"to no request",
         [](DimseMessage& response) { response.command->RemoveAttribute(tag::MessageIDBeingRespondedTo); }},
        {"on the query's context", [](DimseMessage& response) { response.contextId = 1; }},
    };
    for (const auto& [what, spoil] : outOfStep) {
        SCOPED_TRACE(what);
        // The round before has ended its association, so each round needs a new one.
        destination_ = Link();
        std::vector<DimseMessage> responses = StoreResponses({0, 0});
        spoil(responses[0]);
        DestinationSends(responses);

        EXPECT_EQ(ErrorOf([&] { SendImages(2); }), Error::Text);
        EXPECT_EQ(counts_.completed, 0);
        EXPECT_TRUE(destination_.user->HasEnded());
        // One store request and then the abort: the second image was not sent.
        EXPECT_EQ(destination_.provider->Receive().Field(), CStoreRequest);
        EXPECT_EQ(ErrorOf([&] { destination_.provider->Receive(); }), Error::AbortReceived);
    }
}

// Both answers name the second store. The first image fails on the mismatch and the association
// ends with it, so the second fails too, although an answer with its id was queued. As a request
// is being served, both failures are reported to the requester before the error is raised.
TEST_F(Operations, AMoveCountsAStoreWhoseResponseAnswersAnotherRequestAsFailed) {
    Serve(CMoveRequest);
    std::vector<DimseMessage> responses = StoreResponses({0, 0});
    responses[0].command->AddUS(tag::MessageIDBeingRespondedTo,
                                responses[1].command->GetUS(tag::MessageIDBeingRespondedTo));
    DestinationSends(responses);

    EXPECT_EQ(ErrorOf([&] { SendImages(2); }), Error::Text);
    for (const char* expected : {"FF00: 1 left, 0 done, 1 failed", "FF00: 0 left, 0 done, 2 failed"}) {
        EXPECT_EQ(Counted(requester_.user->Receive()), expected);
    }
    EXPECT_EQ(failures_->GetString(tag::FailedSOPInstanceUIDList), "1.1\\1.2");
    DoSendStatus(*this, status::Success);
    const DimseMessage response = requester_.user->Receive();
    EXPECT_NE(response.Status(), status::Success);
    EXPECT_EQ(response.command->GetUS(tag::NumberOfCompletedSubOperations), 0);
}

TEST_F(Operations, AnImageIsCoercedOnlyWhenThatLetsItBeSent) {
    auto image = Instance("1.1", uid::CTImageStorage);
    // The source hands out the same message each time, so a change made by coercion shows in
    // image.
    const ImageSource images[] = {[&](ReadExtent) { return image; }};
    // Both values end in a class without a negotiated context. The call then has to leave the
    // instance UID alone, or a failed attempt would have changed an image that was not sent.
    for (const char* coercion : {"", uid::MRImageStorage}) {
        EXPECT_EQ(ErrorOf([&] { HandleImages(*this, images, nullptr, {.coercionSOP = coercion}); }),
                  Error::AbstractSyntaxNotNegotiated);
        EXPECT_EQ(image->GetString(tag::SOPInstanceUID), "1.1");
    }

    DestinationAnswers({0});
    HandleImages(*this, images, nullptr, {.coercionSOP = uid::SecondaryCaptureImageStorage});
    // That the provider's first message is this store also shows that the refused attempts sent
    // nothing.
    const DimseMessage store = destination_.provider->Receive();
    EXPECT_EQ(store.SOPClass(), uid::SecondaryCaptureImageStorage);
    // Under another SOP class the image is a new instance and gets a new UID, which the command
    // has to name as well.
    EXPECT_NE(image->GetString(tag::SOPInstanceUID), "1.1");
    EXPECT_EQ(store.command->GetString(tag::AffectedSOPInstanceUID), image->GetString(tag::SOPInstanceUID));
}

TEST_F(Operations, AMoveReportsItsProgressAcrossBatchesAndListsItsFailuresAtTheEnd) {
    Serve(CMoveRequest);
    // The total of both batches. The pending responses count down from it across the two calls, 2,
    // 1, 0, instead of starting again with the second.
    counts_.remaining = 3;
    DestinationAnswers({0xA700, 0, 0});
    SendImages(2);
    SendImages(1);
    // A finished batch does not end the request, since another may follow. The final status does.
    EXPECT_FALSE(ended_);

    const DimseMessage store = destination_.provider->Receive();
    // The destination is told which move caused the store: the title is the one that Link gives
    // the asking end, and 77 comes from Serve.
    EXPECT_EQ(store.command->GetString(tag::MoveOriginatorApplicationEntityTitle), "ASKER");
    EXPECT_EQ(store.command->GetUS(tag::MoveOriginatorMessageID), 77);
    for (const char* expected :
         {"FF00: 2 left, 0 done, 1 failed", "FF00: 1 left, 1 done, 1 failed", "FF00: 0 left, 2 done, 1 failed"}) {
        const DimseMessage pending = requester_.user->Receive();
        EXPECT_EQ(Counted(pending), expected);
        EXPECT_FALSE(pending.dataSet);
    }

    // The requester's next request is already waiting when the final status goes out, and must
    // still be there for the next round of serving.
    RequesterSends(Command(CEchoRequest));
    DoSendStatus(*this, status::SubOperationsFailed);
    EXPECT_EQ(requester_.user->Receive().dataSet->GetString(tag::FailedSOPInstanceUIDList), "1.1");
    EXPECT_TRUE(ended_ && closed_);
    EXPECT_TRUE(requester_.provider->IsMessageWaiting()) << "the next request has been swallowed";
}

// Without a total set beforehand, the remaining count comes from each batch, while done and failed
// add up over the request. The unreadable image uses no answer, so the three go to 1.1 of the
// first call, then to 1.1 and 1.2 of the last.
TEST_F(Operations, AServedRetrievalCountsEveryCallOfItsRequestAndAnyOtherSendingEachCallAlone) {
    // The return type has to be written out: a lambda that only throws would be deduced to return
    // void and would not fit ImageSource.
    const ImageSource gone[] = {[](ReadExtent) -> SmartPtr<CMessage> {
        ThrowDicomError(Error::FileRead, L"gone.dcm", "The file was not found");
    }};
    Serve(CMoveRequest);
    DestinationAnswers({0, 0xA700, 0});
    SendImages(1);
    HandleImages(*this, gone, nullptr, {});
    SendImages(2);
    for (const char* expected : {"FF00: 0 left, 1 done, 0 failed", "FF00: 0 left, 1 done, 1 failed",
                                 "FF00: 1 left, 1 done, 2 failed", "FF00: 0 left, 2 done, 2 failed"}) {
        EXPECT_EQ(Counted(requester_.user->Receive()), expected);
    }
    // Two failures turn Success into 0xB000. As the final response of a move it also sets closed_,
    // which is cleared below so that Outgoing returns the destination again.
    DoSendStatus(*this, status::Success);
    const DimseMessage final = requester_.user->Receive();
    EXPECT_EQ(Counted(final), "B000: 0 left, 2 done, 2 failed");
    EXPECT_EQ(final.dataSet->GetString(tag::FailedSOPInstanceUIDList), "1.1");

    // A connection's own sending, which answers no request.
    serving_ = closed_ = false;
    DestinationAnswers({0, 0});
    SendImages(1);
    SendImages(1);
    // Each of the two calls completed one store and began its counts anew. Adding to the counts of
    // the move would have given 4.
    EXPECT_EQ(counts_.completed, 1);
}

// The cancel is waiting before the first store. One image still goes out and is reported, and then
// 0xFE00 ends the request with two images left. The second batch sends nothing and leaves the
// counts alone, so one queued answer is enough.
TEST_F(Operations, ACancelledMoveEndsAfterTheNextPendingResponse) {
    Serve(CMoveRequest);
    DestinationAnswers({0});
    RequesterSends(Command(CCancelRequest));
    SendImages(3);
    SendImages(3);

    EXPECT_EQ(Counted(requester_.user->Receive()), "FF00: 2 left, 1 done, 0 failed");
    EXPECT_EQ(Counted(requester_.user->Receive()), "FE00: 2 left, 1 done, 0 failed");
    EXPECT_TRUE(cancelled_ && ended_ && closed_);
}

// The stores of a C-GET share the association with the requester's cancels, so the answer arrives
// behind both of them. It has to be read before the request ends, or it would be taken for the
// start of the next one.
TEST_F(Operations, ACancelledGetStillReadsTheResponseThatItIsOwed) {
    Serve(CGetRequest);
    for (const DimseMessage& message : {Command(CCancelRequest), Command(CCancelRequest), StoreResponses({0})[0]}) {
        RequesterSends(message);
    }
    SendImages(3);

    EXPECT_EQ(requester_.user->Receive().Field(), CStoreRequest);
    EXPECT_EQ(requester_.user->Receive().Status(), status::Cancel);
    // The second cancel brings no second final response, and the other two images are not sent.
    EXPECT_FALSE(requester_.user->IsMessageWaiting());
    EXPECT_EQ(counts_.completed, 1);
    EXPECT_TRUE(cancelled_ && ended_);
}

// Both error fields are filled throughout, so a missing one was left out because of the status.
// For C-GET, 0xC001 takes the error fields and 0xA702 the counts; the remaining count goes with
// 0xFF00 and 0xFE00. The request matters too: 0xFF00 leaves a C-GET open but ends an N-SET.
TEST_F(Operations, AStatusCarriesTheFieldsThatBelongToIt) {
    errors_->AddString(tag::ErrorComment, "No such key");
    errors_->AddUL(tag::OffendingElement, 0x00100010);
    const struct {
        CommandField request;
        std::uint16_t status;
        bool comment, offender, counts, remaining, ends;
    } cases[] = {
        {CFindRequest, 0xA900, true, true, false, false, true},
        {CFindRequest, 0xA7FF, true, false, false, false, true},
        {CFindRequest, 0xFE00, false, false, false, false, false},
        {CGetRequest, 0xC001, true, true, false, false, true},
        {CGetRequest, 0xA702, false, false, true, false, true},
        {CGetRequest, 0xFF00, false, false, true, true, false},
        {CGetRequest, 0xB000, false, false, true, false, true},
        {CMoveRequest, 0x0000, false, false, true, false, true},
        {CMoveRequest, 0xFE00, false, false, true, true, false},
        {CMoveRequest, 0xA801, true, false, false, false, true},
        {CStoreRequest, 0xC000, false, false, false, false, true},
        {NSetRequest, 0xFF00, false, false, false, false, true},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(Format("%X to %X", given.status, static_cast<int>(given.request)));
        Serve(given.request);
        DoSendStatus(*this, given.status);
        const DimseMessage response = requester_.user->Receive();
        EXPECT_EQ(response.Status(), given.status);
        EXPECT_EQ(response.command->Has(tag::ErrorComment), given.comment);
        EXPECT_EQ(response.command->Has(tag::OffendingElement), given.offender);
        EXPECT_EQ(response.command->Has(tag::NumberOfFailedSubOperations), given.counts);
        EXPECT_EQ(response.command->Has(tag::NumberOfRemainingSubOperations), given.remaining);
        EXPECT_EQ(ended_, given.ends);
    }
    Serve(CFindRequest);
    // A pending response to a C-FIND is there to carry a match, so one without data is refused.
    EXPECT_EQ(ErrorOf([&] { DoSendStatus(*this, status::Pending); }), Error::FindPendingWithoutData);
}

TEST_F(Operations, AServedRetrievalCountsAnImageThatItCannotSendAndGoesOn) {
    Serve(CMoveRequest);
    // Four images in the first batch and two in the second.
    counts_.remaining = 6;
    DestinationAnswers({0});
    // The abort is queued behind the single answer. As 1.1 has no context to go out on, it uses no
    // message id, and the answer fits the store of 1.2.
    destination_.provider->SendAbort();
    // The destination takes no CT, stores one image and then aborts, which the third finds out.
    const ImageSource images[] = {
        Read("1.1", uid::CTImageStorage),
        Read("1.2"),
        Read("1.3"),
        Read("1.4"),
    };
    // What ended the association is raised once the rest have been counted: the abort, or the closed socket.
    EXPECT_NE(ErrorOf([&] { HandleImages(*this, images, nullptr, {}); }), NoError);
    for (const char* expected : {"FF00: 5 left, 0 done, 1 failed", "FF00: 4 left, 1 done, 1 failed",
                                 "FF00: 3 left, 1 done, 2 failed", "FF00: 2 left, 1 done, 3 failed"}) {
        EXPECT_EQ(Counted(requester_.user->Receive()), expected);
    }

    // A later batch finds the destination gone before it reads anything whole.
    const ImageSource later[] = {Read("1.5"), Read("1.6")};
    EXPECT_NE(ErrorOf([&] { HandleImages(*this, later, nullptr, {}); }), NoError);
    for (const char* expected : {"FF00: 1 left, 1 done, 4 failed", "FF00: 0 left, 1 done, 5 failed"}) {
        EXPECT_EQ(Counted(requester_.user->Receive()), expected);
    }
    EXPECT_EQ(failures_->GetString(tag::FailedSOPInstanceUIDList), "1.1\\1.3\\1.4\\1.5\\1.6");
    // Once the association is gone, an image is read just far enough to name it among the
    // failures, which spares loading data that cannot be sent.
    EXPECT_THAT(reads_, ElementsAre("1.1 whole", "1.2 whole", "1.3 whole", "1.4 named", "1.5 named", "1.6 named"));

    DoSendStatus(*this, status::Success);
    EXPECT_EQ(requester_.user->Receive().Status(), status::SubOperationsFailed);
}

TEST_F(Operations, AMoveWhoseDestinationWasNeverReachedCountsEveryImageAsFailed) {
    Serve(CMoveRequest);
    // Outgoing returns null from the start, so no image is read whole.
    closed_ = true;
    const ImageSource images[] = {
        Read("1.1"),
        Read("1.2"),
        [](ReadExtent) -> SmartPtr<CMessage> { ThrowDicomError(Error::FileRead, L"gone.dcm", "not found"); },
    };
    // The error is raised after all three have been counted. The third source throws even when
    // asked for a name, so it is missing from the list but not from the count: 3 failed, 2 named.
    EXPECT_EQ(ErrorOf([&] { HandleImages(*this, images, nullptr, {}); }), Error::NoAssociationOpen);
    EXPECT_THAT(reads_, ElementsAre("1.1 named", "1.2 named"));
    EXPECT_EQ(failures_->GetString(tag::FailedSOPInstanceUIDList), "1.1\\1.2");

    DoSendStatus(*this, status::Success);
    const DimseMessage response = requester_.user->Receive();
    EXPECT_EQ(response.Status(), CannotPerformSubOperations);
    EXPECT_EQ(response.command->GetUS(tag::NumberOfFailedSubOperations), 3);
    EXPECT_EQ(response.command->GetUS(tag::NumberOfCompletedSubOperations), 0);
    EXPECT_EQ(response.dataSet->GetString(tag::FailedSOPInstanceUIDList), "1.1\\1.2");
}

TEST_F(Operations, AServedRetrievalCountsAnImageThatCannotBeReadAndSendsTheRest) {
    Serve(CMoveRequest);
    // Two answers for three images: the unreadable one sends no store and uses no message id, so
    // the second answer belongs to 1.3.
    DestinationAnswers({0, 0});
    const ImageSource images[] = {
        [](ReadExtent) { return Instance("1.1"); },
        [](ReadExtent) -> SmartPtr<CMessage> {
            ThrowDicomError(Error::FileRead, L"gone.dcm", "The file was not found");
        },
        [](ReadExtent) { return Instance("1.3"); },
    };
    // An unreadable image is counted and not raised, because the association still works and the
    // others can go out.
    EXPECT_EQ(ErrorOf([&] { HandleImages(*this, images, nullptr, {}); }), NoError);
    for (const char* expected :
         {"FF00: 2 left, 1 done, 0 failed", "FF00: 1 left, 1 done, 1 failed", "FF00: 0 left, 2 done, 1 failed"}) {
        EXPECT_EQ(Counted(requester_.user->Receive()), expected);
    }
    // It has no instance to name.
    EXPECT_FALSE(failures_->Has(tag::FailedSOPInstanceUIDList));

    DoSendStatus(*this, status::Success);
    EXPECT_EQ(requester_.user->Receive().Status(), status::SubOperationsFailed);
}

// Success stands when nothing failed and nothing gave a warning. Otherwise it becomes
// SubOperationsFailed if a store completed or gave a warning, as with 0, 1 and 1, and
// CannotPerformSubOperations if all failed, as with 0, 0 and 2. Another status is sent as given,
// even beside failures.
TEST_F(Operations, ARetrievalWithAFailedSubOperationIsNoSuccessWhateverTheHostSays) {
    constexpr std::uint16_t DestinationUnknown = 0xA801;
    const struct {
        CommandField request;
        std::uint16_t given;
        long completed, warning, failed;
        std::uint16_t sent;
    } cases[] = {
        {CMoveRequest, status::Success, 2, 0, 1, status::SubOperationsFailed},
        {CGetRequest, status::Success, 0, 1, 1, status::SubOperationsFailed},
        {CGetRequest, status::Success, 0, 0, 2, CannotPerformSubOperations},
        {CMoveRequest, status::Success, 2, 1, 0, status::SubOperationsFailed},
        {CGetRequest, status::Success, 0, 2, 0, status::SubOperationsFailed},
        {CGetRequest, status::Success, 3, 0, 0, status::Success},
        {CMoveRequest, status::SubOperationsFailed, 0, 0, 2, status::SubOperationsFailed},
        {CMoveRequest, DestinationUnknown, 0, 0, 2, DestinationUnknown},
        {CGetRequest, status::Pending, 1, 0, 1, status::Pending},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(Format("%X with %i failed and %i warned", given.given, given.failed, given.warning));
        Serve(given.request);
        counts_.completed = given.completed;
        counts_.warning = given.warning;
        counts_.failed = given.failed;
        DoSendStatus(*this, given.given);
        EXPECT_EQ(requester_.user->Receive().Status(), given.sent);
    }
}

TEST_F(Operations, AListOfFailuresTooLongForExplicitVRDoesNotCostTheFinalResponse) {
    Serve(CGetRequest);
    std::string list = "1.2.3";
    // Explicit VR gives a list of UIDs a length field of 16 bits, so the even length of 65534 is
    // the most that fits. This loop stops at 70001 characters.
    while (list.size() < 70000) {
        list += "\\1.2.3";
    }
    failures_->AddString(tag::FailedSOPInstanceUIDList, list);
    counts_.failed = 1;
    // Received on another thread because the response may be larger than the socket buffers, and
    // the send would then wait for a reader on its own thread.
    auto response = std::async(std::launch::async, [&] { return requester_.user->Receive(); });
    DoSendStatus(*this, status::SubOperationsFailed);
    // The list that arrives has to end in a whole UID. A plain cut at 65534 characters would leave
    // "\1." at the end.
    EXPECT_THAT(response.get().dataSet->GetString(tag::FailedSOPInstanceUIDList), testing::EndsWith("\\1.2.3"));
}

TEST_F(Operations, DataForACreateNamesTheInstanceInTheCommandAndEndsTheRequest) {
    Serve(NCreateRequest);
    // An empty list of data sets sends nothing and leaves the request open. A response sent here
    // would be the first one received below and would lack the instance UID.
    DoSendData(*this, {}, 0);
    EXPECT_FALSE(ended_);

    const SmartPtr<CMessage> created[] = {Instance("1.5")};
    created[0]->AddString(tag::PatientID, "P1");
    DoSendData(*this, created, 0);
    const DimseMessage response = requester_.user->Receive();
    EXPECT_EQ(response.command->GetString(tag::AffectedSOPInstanceUID), "1.5");
    EXPECT_FALSE(response.dataSet->Has(tag::SOPInstanceUID));
    EXPECT_TRUE(response.dataSet->Has(tag::PatientID));
    EXPECT_TRUE(ended_);
}

// The responses are queued before the query goes out. The cancel does not stop the reading: both
// pending responses still reach the host, and 0xFE00 ends the query. Stopping earlier would leave
// responses in the association for the next query to read.
TEST_F(Operations, ACancelledFindSendsOneCancelAndReadsOnToTheFinalResponse) {
    for (const std::uint16_t status : {0xFF01, 0xFF00, 0xFE00}) {
        destination_.provider->Send(Command(CFindResponse, status));
    }
    cancelRequest_ = true;
    DoQueryRetrieve(*this, {CFindRequest, "STUDY", Instance("1.1")}, {});

    EXPECT_THAT(statuses_, ElementsAre(0xFF01, 0xFF00, 0xFE00));
    const DimseMessage find = destination_.provider->Receive();
    // The cancel refers to the query by its message id. Nothing follows it, so it was sent once
    // although two pending responses came in.
    EXPECT_EQ(destination_.provider->Receive().command->GetUS(tag::MessageIDBeingRespondedTo), find.MessageID());
    EXPECT_FALSE(destination_.provider->IsMessageWaiting());

    destination_.provider->SendAbort();
    // The query now fails on the abort, and an id registered for it has to be released on this
    // path too.
    EXPECT_NE(ErrorOf([&] { DoQueryRetrieve(*this, {CFindRequest, "STUDY", Instance("1.1")}, {}); }), NoError);
    EXPECT_EQ(registered_, 0);
}

TEST_F(Operations, AnImageOfAGetThatIsNotTakenIsRefusedAndTheRestStillArrive) {
    // Each store meets another outcome: the handler throws for 1.1, the second has no data set,
    // and 1.3 is taken.
    for (const SmartPtr<CMessage>& image : {Instance("1.1"), SmartPtr<CMessage>(), Instance("1.3")}) {
        DimseMessage store = Command(CStoreRequest);
        store.dataSet = image;
        destination_.provider->Send(store);
    }
    destination_.provider->Send(Command(CGetResponse, status::SubOperationsFailed));
    // The handler uses the data set without a check, so a store that lacks one has to be refused
    // before it gets here.
    const QueryHandlers handlers{.onImage = [](const DimseMessage& store) {
        if (store.dataSet->GetString(tag::SOPInstanceUID) == "1.1") {
            ThrowDicomError(Error::MemoryLimitExceeded);
        }
    }};

    // The handler's error is held back until the final C-GET response has been read. Raised at
    // once, it would leave the later stores unanswered and still waiting in the association.
    EXPECT_EQ(ErrorOf([&] { CollectResponses(*destination_.user, Command(CGetRequest), handlers); }),
              Error::MemoryLimitExceeded);
    for (const std::uint16_t expected : {status::OutOfResources, status::UnableToProcess, status::Success}) {
        EXPECT_EQ(destination_.provider->Receive().Status(), expected);
    }
    EXPECT_FALSE(destination_.user->IsMessageWaiting());
}

}  // namespace
}  // namespace halvane::test
