/*
 * Negotiates the presentation contexts of an association from either side. A requester fills the
 * list with AddAbstractSyntax, sends what MakeRequest returns and hands the reply to TakeAnswer; a
 * provider builds the list from the received proposal and replies with Negotiate. Both paths end
 * in agreed_, a copy that AcceptedContexts and Accepted read, while contexts_ holds the shared
 * objects that Find and After give out. Some methods call others that take lock_ again, so the
 * lock has to be re-entrant.
 */
#include "net/presentation_context.h"

#include <algorithm>
#include <set>
#include <utility>

#include "frame/error.h"
#include "frame/implementation.h"
#include "frame/query_root.h"
#include "frame/settings.h"
#include "frame/syntax_list.h"
#include "frame/uids.h"

namespace halvane {
namespace {

// Counting from 1 in steps of 2 keeps the ids odd, as the standard requires, and allows 127 of
// them up to 253.
constexpr int IdStep = 2;
constexpr int LastProposedId = 253;
constexpr std::size_t LongestUID = 64;

// The fallback when neither the caller nor the settings name a transfer syntax. The order matters:
// ChooseTransferSyntax takes the first entry that the requester offered too.
constexpr const char* BuiltInTransferSyntaxes[] = {
    uid::ExplicitVRLittleEndian,
    uid::ImplicitVRLittleEndian,
    uid::JPEGLossless,
    uid::JPEGLosslessFirstOrder,
    uid::RLELossless,
    uid::JPEGExtended,
};

constexpr const char* BuiltInAbstractSyntaxes[] = {
    uid::Verification,
    uid::ComputedRadiographyImageStorage,
    uid::DigitalXRayForPresentationStorage,
    uid::DigitalXRayForProcessingStorage,
    uid::DigitalMammographyForPresentationStorage,
    uid::DigitalMammographyForProcessingStorage,
    uid::DigitalIntraoralForPresentationStorage,
    uid::DigitalIntraoralForProcessingStorage,
    uid::CTImageStorage,
    uid::RetiredUltrasoundMultiframeImageStorage,
    uid::UltrasoundMultiframeImageStorage,
    uid::MRImageStorage,
    uid::RetiredUltrasoundImageStorage,
    uid::UltrasoundImageStorage,
    uid::SecondaryCaptureImageStorage,
    uid::GrayscaleSoftcopyPresentationStateStorage,
    uid::XRayAngiographicImageStorage,
    uid::XRayRadiofluoroscopicImageStorage,
    uid::NuclearMedicineImageStorage,
    uid::VLEndoscopicImageStorage,
    uid::VLMicroscopicImageStorage,
    uid::VLSlideCoordinatesMicroscopicImageStorage,
    uid::VLPhotographicImageStorage,
    uid::BasicTextSRStorage,
    uid::EnhancedSRStorage,
    uid::ComprehensiveSRStorage,
    uid::ProcedureLogStorage,
    uid::MammographyCADSRStorage,
    uid::KeyObjectSelectionDocumentStorage,
    uid::ChestCADSRStorage,
    uid::PETImageStorage,
};

std::string ConfiguredTransferSyntaxes(const std::string& abstractSyntax) {
    const std::string key = "TransferSyntax/";
    // The abstract syntax may be a peer's text, which must not lead to another key.
    const bool namesValue = abstractSyntax.size() <= LongestUID && abstractSyntax.find_first_of("/\\") == key.npos;
    // A value for this abstract syntax wins over the general one under the bare key. If both are
    // empty, the caller of this function turns to the built-in list.
    const std::string own = namesValue ? GetRegStringOfOutsideName(key + abstractSyntax) : "";
    return own.empty() ? GetRegString(key, "") : own;
}

// The caller's list comes first, then the settings, then the built-in syntaxes. Stars are kept for
// a proposal, where GroupOffers reads them, and dropped where the entries are compared with an
// offer.
std::vector<std::string> GetTransferSyntaxList(const std::string& abstractSyntax, std::string_view callersList,
                                               bool dropStars) {
    const std::string text =
        callersList.empty() ? ConfiguredTransferSyntaxes(abstractSyntax) : std::string(callersList);
    if (text.empty()) {
        return {std::begin(BuiltInTransferSyntaxes), std::end(BuiltInTransferSyntaxes)};
    }
    return SplitSyntaxList(text, dropStars);
}

/// What each new context offers: a starred entry alone, and then all the others together.
std::vector<std::vector<std::string>> GroupOffers(std::vector<std::string> entries, bool separateStarred) {
    // The list "A* B C" yields {A} and {B, C}, or {A, B, C} when starred entries are not to be
    // separated.
    std::vector<std::vector<std::string>> offers;
    std::vector<std::string> shared;
    for (std::string& entry : entries) {
        const bool starred = entry.ends_with('*');
        if (starred) {
            entry.pop_back();
        }
        // An entry that was nothing but a star names no syntax.
        if (entry.empty()) {
            continue;
        }
        (starred && separateStarred ? offers.emplace_back() : shared).push_back(std::move(entry));
    }
    if (!shared.empty()) {
        offers.push_back(std::move(shared));
    }
    return offers;
}

/// Our order of preference decides, not the requester's.
std::string ChooseTransferSyntax(const CPresCxt& context) {
    const std::vector<std::string> preferred = GetTransferSyntaxList(context.abstractSyntax, {}, true);
    // With X, Y preferred and Y, X offered, the choice is X. No common entry gives an empty
    // string, which Settle turns into a rejection.
    const auto choice = std::ranges::find_first_of(preferred, context.offered);
    return choice == preferred.end() ? "" : *choice;
}

// Decides only what is still open: a result other than acceptance, or a transfer syntax already
// chosen, is left as it is.
void Settle(CPresCxt& context) {
    if (context.result == ContextResult::Acceptance && context.accepted.empty()) {
        context.accepted = ChooseTransferSyntax(context);
        if (context.accepted.empty()) {
            context.result = ContextResult::TransferSyntaxesNotSupported;
        }
    }
    // This overwrites the requester's offer, which is why the constructor keeps a copy in
    // requested_ for WasOffered.
    context.offered = {context.accepted};
}

/// Of several items for one SOP class, the last counts.
template <class Item>
Item& ItemFor(std::vector<Item>& items, const std::string& sopClass) {
    const auto found = std::ranges::find(items.rbegin(), items.rend(), sopClass, &Item::sopClass);
    if (found != items.rend()) {
        return *found;
    }
    // Appending may move the vector's items, so a reference returned earlier must not be used
    // after a call that adds one.
    Item& item = items.emplace_back();
    item.sopClass = sopClass;
    return item;
}

}  // namespace

CPresCxtList::CPresCxtList(Proposal received)
    : received_(true),
      roles_(std::move(received.userInformation.roles)),
      extendedNegotiation_(std::move(received.userInformation.extendedNegotiation)),
      peerImplementationUID_(std::move(received.userInformation.implementationUID)) {
    for (const CPresCxt& context : received.contexts) {
        // An id of 0 is left out, since 0 means "no context" elsewhere, as in a default
        // ContextPreference. Of two contexts with the same id, the later replaces the earlier.
        if (context.id != 0) {
            contexts_[context.id] = std::make_shared<CPresCxt>(context);
            requested_[context.id] = context.offered;
        }
    }
}

bool CPresCxtList::IsEmpty() const {
    const std::scoped_lock lock(lock_);
    return contexts_.empty();
}

std::uint8_t CPresCxtList::AddAbstractSyntax(const std::string& abstractSyntax, std::string_view transferSyntaxes,
                                             bool separateStarred) {
    if (received_) {
        ThrowDicomError(Error::NotInitiatingAssociation);
    }
    auto offers = GroupOffers(GetTransferSyntaxList(abstractSyntax, transferSyntaxes, false), separateStarred);

    const std::scoped_lock lock(lock_);
    // Tested before anything is added, so a failure leaves the list unchanged. At nextId_ 253 one
    // more offer fits, since 253 + 2 is not above 255; after it nextId_ is 255 and the next offer
    // raises.
    if (nextId_ + offers.size() * IdStep > LastProposedId + IdStep) {
        ThrowDicomError(Error::TooManyContexts);
    }
    // Stays 0 when the list text held no usable entry.
    std::uint8_t id = 0;
    for (std::vector<std::string>& offer : offers) {
        id = static_cast<std::uint8_t>(std::exchange(nextId_, nextId_ + IdStep));
        contexts_[id] = std::make_shared<CPresCxt>(
            CPresCxt{.id = id, .abstractSyntax = abstractSyntax, .offered = std::move(offer), .accepted = {}});
    }
    return id;
}

void CPresCxtList::ProposeProviderRole(const std::string& sopClass) {
    const std::scoped_lock lock(lock_);
    // An item that already exists is left alone, whatever roles it names.
    if (std::ranges::find(roles_, sopClass, &CRoleItem::sopClass) == roles_.end()) {
        roles_.push_back({.sopClass = sopClass, .provider = true});
    }
}

Proposal CPresCxtList::MakeRequest(std::uint32_t maximumLength) {
    const std::scoped_lock lock(lock_);
    // A list that is proposed again must not show contexts from the last agreement while the
    // answer is pending.
    agreed_.clear();
    return MakeProposal(maximumLength);
}

// Works in two stages: the contexts are checked and gathered in a local map, and only then is the
// list changed. An answer that raises therefore leaves the list as it was.
void CPresCxtList::TakeAnswer(const Proposal& answer) {
    const std::scoped_lock lock(lock_);
    std::map<int, CPresCxt> agreed;
    std::set<int> answeredIds;
    for (const CPresCxt& answered : answer.contexts) {
        const std::shared_ptr<CPresCxt> proposed = Find(answered.id);
        // A context that is answered twice has no answer to believe.
        if (!proposed || !answeredIds.insert(answered.id).second) {
            ThrowDicomError(Error::MoreContextsThanOffered);
        }
        // A rejected context is missing from the local map and is erased from contexts_ below, as
        // is one that was not answered.
        if (answered.result != ContextResult::Acceptance) {
            continue;
        }
        if (answered.accepted.empty() || std::ranges::count(proposed->offered, answered.accepted) == 0) {
            ThrowDicomError(Error::AcceptedContextNotOffered);
        }
        (agreed[answered.id] = *proposed).accepted = answered.accepted;
    }

    agreed_ = std::move(agreed);
    std::erase_if(contexts_, [&](const auto& entry) { return !agreed_.contains(entry.first); });
    // Updates the shared objects in place, so whoever got one from Find sees the accepted syntax.
    for (const auto& [id, context] : contexts_) {
        context->accepted = agreed_.at(id).accepted;
    }
    // Numbering restarts only when no context is left; otherwise an id still in use could be given
    // out again.
    if (contexts_.empty()) {
        nextId_ = 1;
    }

    // An answer takes the place of its question, as a list that is proposed again may name a SOP class only once.
    for (const CRoleItem& role : answer.userInformation.roles) {
        RoleItem(role.sopClass) = role;
    }
    for (const CExtendedNegotiationItem& item : answer.userInformation.extendedNegotiation) {
        ExtendedNegotiationItem(item.sopClass) = item;
    }
    peerImplementationUID_ = answer.userInformation.implementationUID;
}

// Rejected contexts stay in the answer with their result, but only accepted ones are copied to
// agreed_. A context that was removed beforehand is not answered at all.
Proposal CPresCxtList::Negotiate(std::uint32_t maximumLength) {
    const std::scoped_lock lock(lock_);
    for (const auto& [id, context] : contexts_) {
        Settle(*context);
        if (context->result == ContextResult::Acceptance) {
            agreed_[id] = *context;
        }
    }
    return MakeProposal(maximumLength);
}

std::vector<CPresCxt> CPresCxtList::AcceptedContexts(std::string_view abstractSyntax,
                                                     const ContextPreference& preference) const {
    const std::string family = SOPClassFamily(abstractSyntax);
    // With contexts 1 in syntax A and 3 and 5 in B, a preference for id 5 and syntax B gives 5, 3,
    // 1. The default preference matches nothing, as no context has id 0 and no agreed one has an
    // empty syntax, so the order by id remains.
    const auto rank = [&](const CPresCxt& context) {
        if (context.id == preference.id) {
            return 0;
        }
        return preference.Names(context) ? 1 : 2;
    };

    std::vector<CPresCxt> found;
    {
        const std::scoped_lock lock(lock_);
        for (const auto& [id, context] : agreed_) {
            if (context.abstractSyntax == family || context.abstractSyntax == abstractSyntax) {
                found.push_back(context);
            }
        }
    }
    if (found.empty()) {
        ThrowDicomError(Error::AbstractSyntaxNotNegotiated, abstractSyntax);
    }
    // The sort has to be stable to keep contexts of equal rank in the rising id order of the map.
    std::ranges::stable_sort(found, {}, rank);
    return found;
}

CPresCxt CPresCxtList::FindPresentationContext(std::string_view abstractSyntax,
                                               const ContextPreference& preference) const {
    // There is a first element, because AcceptedContexts raises rather than return an empty list.
    return AcceptedContexts(abstractSyntax, preference).front();
}

std::optional<CPresCxt> CPresCxtList::Accepted(std::uint8_t id) const {
    const std::scoped_lock lock(lock_);
    const auto found = agreed_.find(id);
    return found == agreed_.end() ? std::nullopt : std::optional(found->second);
}

std::string CPresCxtList::PeerImplementationUID() const {
    const std::scoped_lock lock(lock_);
    return peerImplementationUID_;
}

// Takes no lock, as requested_ is filled in the constructor and not changed later. For a list of
// our own it is empty, and the answer is false.
bool CPresCxtList::WasOffered(int id, std::string_view transferSyntax) const {
    const auto found = requested_.find(id);
    return found != requested_.end() && std::ranges::count(found->second, transferSyntax) > 0;
}

// The shared pointer keeps the context alive for its holder even if it is erased from the list
// meanwhile.
std::shared_ptr<CPresCxt> CPresCxtList::Find(int id) const {
    const std::scoped_lock lock(lock_);
    const auto found = contexts_.find(id);
    return found == contexts_.end() ? nullptr : found->second;
}

// Starting at 0 and passing back each id found walks the list in rising order, and the walk can go
// on after the current context has been removed.
std::shared_ptr<CPresCxt> CPresCxtList::After(int id) const {
    const std::scoped_lock lock(lock_);
    const auto found = contexts_.upper_bound(id);
    return found == contexts_.end() ? nullptr : found->second;
}

// Leaves agreed_ alone, so a context that was already agreed stays usable for the association. An
// unknown id does nothing.
void CPresCxtList::Remove(int id) {
    const std::scoped_lock lock(lock_);
    contexts_.erase(id);
}

CRoleItem& CPresCxtList::RoleItem(const std::string& sopClass) {
    return ItemFor(roles_, sopClass);
}

CExtendedNegotiationItem& CPresCxtList::ExtendedNegotiationItem(const std::string& sopClass) {
    return ItemFor(extendedNegotiation_, sopClass);
}

// Takes no lock itself: MakeRequest and Negotiate call it while holding lock_. The contexts are
// copied, so later changes to the list do not reach the proposal.
Proposal CPresCxtList::MakeProposal(std::uint32_t maximumLength) const {
    Proposal proposal;
    for (const auto& [id, context] : contexts_) {
        proposal.contexts.push_back(*context);
    }
    proposal.userInformation = {.maximumLength = maximumLength,
                                .implementationUID = GetImplementationUID(),
                                .implementationName = GetImplementationName(),
                                .roles = roles_,
                                .extendedNegotiation = extendedNegotiation_};
    return proposal;
}

std::vector<std::string> GetAbstractSyntaxList() {
    // The built-in list is joined into one text with spaces, so that it can be the setting's
    // default and is split in the same way as a configured value.
    std::string builtIn;
    for (const char* abstractSyntax : BuiltInAbstractSyntaxes) {
        builtIn.append(builtIn.empty() ? "" : " ").append(abstractSyntax);
    }
    return SplitSyntaxList(GetRegString("AbstractSyntax", builtIn));
}

}  // namespace halvane
