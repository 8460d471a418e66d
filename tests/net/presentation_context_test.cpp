/*
 * Exercises the negotiation of presentation contexts from both ends of an association. A
 * requester's list starts empty, grows by AddAbstractSyntax, yields a proposal through MakeRequest
 * and takes the peer's reply in TakeAnswer; a provider's list is built from a proposal and settled
 * by Negotiate. ViewOf wraps the same shared list in the object that a host scripts, so calls
 * through the view and direct calls meet in one state. The list numbers its contexts with odd ids
 * from 1, hence the expected 1, 3, 5.
 */
#include "net/presentation_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "net/dicom_contexts.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

const std::string CT = uid::CTImageStorage;
const std::string Explicit = uid::ExplicitVRLittleEndian;
const std::string Implicit = uid::ImplicitVRLittleEndian;
const std::string Baseline = uid::JPEGBaseline;
constexpr std::uint32_t MaximumLength = 16384;

CPresCxt Offer(int id, const std::string& abstractSyntax, std::vector<std::string> offered) {
    return {static_cast<std::uint8_t>(id), abstractSyntax, std::move(offered), ""};
}

Proposal ProposalOf(std::vector<CPresCxt> contexts) {
    return {std::move(contexts), {}};
}

CPresCxt Answer(int id, const std::string& accepted, ContextResult result = ContextResult::Acceptance) {
    // The abstract syntax and the offer stay empty, so an answer can be matched to its context by
    // id alone.
    return {static_cast<std::uint8_t>(id), "", {}, accepted, result};
}

/// For each context, its id, result and accepted syntax.
std::vector<std::string> Negotiated(CPresCxtList& list) {
    std::vector<std::string> answers;
    for (const CPresCxt& context : list.Negotiate(MaximumLength).contexts) {
        // A refused context has no accepted syntax, so its line ends in the space after the
        // result, as in "3 4 "; a result of 0 is acceptance.
        answers.push_back(Format("%i %i %s", context.id, context.result, context.accepted));
    }
    return answers;
}

Value ViewOf(const SmartPtr<CPresCxtList>& list) {
    return Variant(Make<DicomContexts>(list));
}

TEST(Contexts, AStarredSyntaxGetsAContextOfItsOwnUnlessTheHostAddsIt) {
    const ScopedSetting syntaxes("TransferSyntax/" + CT, Explicit + ";" + Baseline + "*", "");
    const auto list = Make<CPresCxtList>();
    // The starred Baseline takes context 1 and Explicit takes context 3; the id returned is the
    // last one added.
    EXPECT_EQ(list->AddAbstractSyntax(CT), 3);
    // Separators and a star without a syntax name nothing, so no context is added and no id is
    // used up.
    EXPECT_EQ(list->AddAbstractSyntax(CT, " ; *"), 0);
    // Added through the view, the same setting gives one context, 5, with both syntaxes in it.
    EXPECT_EQ(ViewOf(list).Call("Add", CT).Get("ContextID").Long(), 5);
    list->AddAbstractSyntax(uid::Verification);

    const Proposal request = list->MakeRequest(MaximumLength);
    ASSERT_EQ(request.contexts.size(), 4);
    EXPECT_THAT(request.contexts[0].offered, ElementsAre(Baseline));
    EXPECT_THAT(request.contexts[1].offered, ElementsAre(Explicit));
    EXPECT_THAT(request.contexts[2].offered, ElementsAre(Explicit, Baseline));
    // The setting above is for CT alone, so these six do not come from it.
    EXPECT_EQ(request.contexts[3].offered.size(), 6);
}

TEST(Contexts, AreProposedUpTo127ButAllOfAPeers128AreAnswered) {
    const auto list = Make<CPresCxtList>();
    for (int i = 0; i < 126; ++i) {
        list->AddAbstractSyntax(CT);
    }
    // 126 contexts exist and this needs two more, which would make 128. It must fail as a whole:
    // had 1.1 been added first, the next id would not be 253.
    EXPECT_EQ(ErrorOf([&] { list->AddAbstractSyntax(CT, "1.1* 1.2"); }), Error::TooManyContexts);
    EXPECT_EQ(list->AddAbstractSyntax(CT), 253);
    EXPECT_EQ(ErrorOf([&] { list->AddAbstractSyntax(CT); }), Error::TooManyContexts);

    Proposal request = list->MakeRequest(MaximumLength);
    // The 127 proposed contexts end at id 253, so 255 is the one odd id left in a byte, and a peer
    // may use it.
    request.contexts.push_back(Offer(255, CT, {Implicit}));
    EXPECT_EQ(Negotiated(*Make<CPresCxtList>(request)).size(), 128);
}

TEST(Contexts, TheProvidersOrderDecidesAndAPeerCannotNameAnotherSetting) {
    // Implicit stands first here, so context 1 gets it although the peer listed Explicit first.
    const ScopedSetting general("TransferSyntax/", Implicit + "*" + Explicit, "");
    const ScopedSetting elsewhere("TransferSyntax/Other/Key", Baseline, "");
    const auto list = Make<CPresCxtList>(
        ProposalOf({Offer(5, "Other\\Key", {Baseline}), Offer(1, CT, {Explicit, Implicit}), Offer(3, CT, {})}));
    // Answers come in the order of their ids, not of the offer. Context 5 would have been accepted
    // if its backslash had been taken as the path to the setting above, and context 3 offers
    // nothing to choose from.
    EXPECT_THAT(Negotiated(*list), ElementsAre("1 0 " + Implicit, "3 4 ", "5 4 "));
    EXPECT_FALSE(list->Accepted(3));
}

TEST(Contexts, TheRequesterKeepsOnlyWhatItOfferedAndWasAccepted) {
    const auto list = Make<CPresCxtList>();
    // Two stars split this into three contexts: 1 with 1.1, 3 with 1.2 and 5 with 1.3.
    list->AddAbstractSyntax(CT, "1.1* 1.2* 1.3");
    list->ProposeProviderRole(CT);
    const auto take = [&](std::vector<CPresCxt> answers) {
        return ErrorOf([&] { list->TakeAnswer(ProposalOf(std::move(answers))); });
    };
    EXPECT_EQ(take({Answer(7, "1.1")}), Error::MoreContextsThanOffered);
    // 1.2 was offered, but in context 3, so it is no valid answer for context 1.
    EXPECT_EQ(take({Answer(1, "1.2")}), Error::AcceptedContextNotOffered);
    EXPECT_EQ(take({Answer(1, "")}), Error::AcceptedContextNotOffered);
    // One context answered twice, either way round.
    EXPECT_EQ(take({Answer(1, "1.1"), Answer(1, "", ContextResult::UserRejection)}), Error::MoreContextsThanOffered);
    EXPECT_EQ(take({Answer(1, "", ContextResult::UserRejection), Answer(1, "1.1")}), Error::MoreContextsThanOffered);
    // None of the failed answers may leave a context behind as accepted, not even one whose first
    // half was valid.
    EXPECT_EQ(ErrorOf([&] { list->FindPresentationContext(CT); }), Error::AbstractSyntaxNotNegotiated);

    // Context 1 names a syntax but its result is a refusal, and context 3 is not answered at all,
    // so 5 is what remains.
    Proposal answer = ProposalOf({Answer(1, "1.1", ContextResult::NoReason), Answer(5, "1.3")});
    answer.userInformation.roles = {{CT, true, false}};
    list->TakeAnswer(answer);
    EXPECT_EQ(list->FindPresentationContext(CT).id, 5);
    EXPECT_FALSE(ViewOf(list).Get("Item", 5).Get("RequestorSCPRole").Bool());

    const Proposal again = list->MakeRequest(MaximumLength);
    // Contexts that were not accepted are gone from the list, so a further request proposes
    // context 5 alone.
    EXPECT_EQ(again.contexts.size(), 1);
    EXPECT_EQ(again.userInformation.roles.size(), 1);
}

TEST(Contexts, ASenderGetsTheHintedOneThenItsSyntaxThenTheLowest) {
    const auto list = Make<CPresCxtList>(
        ProposalOf({Offer(1, CT, {"1.9"}), Offer(3, CT, {Explicit}), Offer(5, CT, {Implicit}), Offer(7, CT, {Implicit}),
                    Offer(9, uid::GeneralPurposeWorklistFamily, {Implicit})}));
    list->Negotiate(MaximumLength);
    // The hinted id wins over the hinted syntax: context 7 was accepted with Implicit, not
    // Explicit.
    EXPECT_EQ(list->FindPresentationContext(CT, {7, Explicit}).id, 7);
    // Context 9 belongs to another abstract syntax, so the hint falls back to Implicit, which 5
    // and 7 share; the lower id is taken.
    EXPECT_EQ(list->FindPresentationContext(CT, {9, Implicit}).id, 5);
    // Context 1 was refused for its unknown syntax and none has Baseline, which leaves the lowest
    // accepted one.
    EXPECT_EQ(list->FindPresentationContext(CT, {1, Baseline}).id, 3);
    EXPECT_EQ(list->FindPresentationContext(uid::GeneralPurposeWorklistFind).id, 9);
    EXPECT_EQ(ErrorOf([&] { list->FindPresentationContext(uid::MRImageStorage); }), Error::AbstractSyntaxNotNegotiated);
}

TEST(Contexts, AProvidersHostHasItsSayUntilTheAnswerHasGone) {
    const auto list = Make<CPresCxtList>(
        ProposalOf({Offer(1, CT, {Explicit}), Offer(3, CT, {Explicit, Baseline}), Offer(7, CT, {Explicit})}));
    const Value contexts = ViewOf(list);
    const Value second = contexts.Get("Item", 3);
    contexts.Get("Item", 1).Call("Reject", 3);
    second.Call("Reject", 1);
    // Accepting a syntax takes back the rejection made just before.
    second.Put("AcceptedTS", Baseline);
    EXPECT_EQ(ErrorOf([&] { second.Put("OfferedTS", Implicit); }), Error::NotInitiatingAssociation);
    EXPECT_EQ(ErrorOf([&] { contexts.Call("Add", CT); }), Error::NotInitiatingAssociation);
    EXPECT_THAT(Negotiated(*list), ElementsAre("1 3 ", "3 0 " + Baseline, "7 0 " + Explicit));

    // Once the answer has been made, the view still records what the host puts, but neither this
    // nor Remove changes what the list holds as accepted.
    second.Put("AcceptedTS", Explicit);
    contexts.Call("Remove", 3);
    EXPECT_EQ(list->Accepted(3).value().accepted, Baseline);
    EXPECT_EQ(second.Get("AcceptedTS").Text(), Explicit);
}

TEST(Contexts, AProvidersHostAcceptsOnlyASyntaxOfferedForThatContext) {
    const auto list = Make<CPresCxtList>(
        ProposalOf({Offer(1, CT, {Baseline}), Offer(3, CT, {Explicit, Implicit}), Offer(5, CT, {Explicit})}));
    const Value contexts = ViewOf(list);
    const Value first = contexts.Get("Item", 1);
    const Value second = contexts.Get("Item", 3);
    // Baseline was offered for context 1, which does not make it acceptable for context 3.
    EXPECT_EQ(ErrorOf([&] { second.Put("AcceptedTS", Baseline); }), Error::AcceptedContextNotOffered);
    EXPECT_EQ(ErrorOf([&] { second.Put("AcceptedTS", uid::RLELossless); }), Error::AcceptedContextNotOffered);
    EXPECT_EQ(second.Get("AcceptedTS").Text(), "");
    second.Put("AcceptedTS", " " + Implicit + " ");
    EXPECT_EQ(second.Get("AcceptedTS").Text(), Implicit);
    first.Call("Reject", 1);
    // The failed put must leave the rejection standing, as "1 1 " below shows.
    EXPECT_EQ(ErrorOf([&] { first.Put("AcceptedTS", Explicit); }), Error::AcceptedContextNotOffered);
    // An empty syntax is no choice, so Negotiate decides for this context as usual.
    contexts.Get("Item", 5).Put("AcceptedTS", "");
    EXPECT_THAT(Negotiated(*list), ElementsAre("1 1 ", "3 0 " + Implicit, "5 0 " + Explicit));

    // The answer has cut the offer to what it accepted, but the request still stands for what may be accepted.
    second.Put("AcceptedTS", Explicit);
    EXPECT_EQ(ErrorOf([&] { second.Put("AcceptedTS", Baseline); }), Error::AcceptedContextNotOffered);
    EXPECT_EQ(list->Accepted(3).value().accepted, Implicit);
}

TEST(Contexts, ARequestersHostShapesTheProposal) {
    const auto list = Make<CPresCxtList>();
    const Value contexts = ViewOf(list);
    contexts.Call("Add", uid::Verification);
    const Value context = contexts.Call("Add", CT);
    contexts.Call("Add", uid::MRImageStorage);
    contexts.Call("Remove", 1);
    // 259 is 256 + 3, so an id cut down to a byte would wrongly find context 3.
    EXPECT_FALSE(contexts.Get("Exists", 259).Bool());
    EXPECT_EQ(ErrorOf([&] { contexts.Get("Item", 1); }), Error::System);
    EXPECT_EQ(ErrorOf([&] { context.Put("AcceptedTS", Explicit); }), Error::NotAcceptingAssociation);
    ASSERT_EQ(contexts.Items().size(), 2);
    EXPECT_EQ(contexts.Items()[1].Get("AbstractSyntax").Text(), uid::MRImageStorage);

    context.Put("OfferedTS", " " + Baseline);
    EXPECT_THAT(context.Get("OfferedTS").Array<std::string>(), ElementsAre(Baseline));
    context.Put("RequestorSCURole", true);
    list->ProposeProviderRole(CT);
    // Three bytes, to show that the values come back and go out without being padded to an even
    // length.
    const std::vector<std::uint8_t> oddLength{1, 0, 1};
    context.Put("ExtendedNegotiationValues", MakeArray(std::span(oddLength)));
    EXPECT_EQ(context.Get("ExtendedNegotiationValues").Bytes(), oddLength);

    const CUserInformation information = list->MakeRequest(MaximumLength).userInformation;
    // The role that the host set stands: ProposeProviderRole, called after it, neither changes it
    // nor adds a second entry.
    EXPECT_THAT(information.roles, ElementsAre(testing::FieldsAre(CT, true, false)));
    EXPECT_THAT(information.extendedNegotiation, ElementsAre(testing::FieldsAre(CT, oddLength)));
}

}  // namespace
}  // namespace halvane::test
