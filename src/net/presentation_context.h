#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/reference_count.h"
#include "platform/critical_section.h"

namespace halvane {

/// PS3.8 table 9-18. A host may set any number.
enum class ContextResult : std::uint8_t {
    Acceptance = 0,
    UserRejection = 1,
    NoReason = 2,
    AbstractSyntaxNotSupported = 3,
    TransferSyntaxesNotSupported = 4,
};

struct CPresCxt {
    std::uint8_t id = 0;
    std::string abstractSyntax;
    std::vector<std::string> offered;
    /// Empty for none.
    std::string accepted;
    ContextResult result = ContextResult::Acceptance;
};

struct CRoleItem {
    std::string sopClass;
    bool user = false;
    bool provider = false;
};

struct CExtendedNegotiationItem {
    std::string sopClass;
    std::vector<std::uint8_t> information;
};

struct CUserInformation {
    /// Of a P-DATA-TF; 0 for no limit.
    std::uint32_t maximumLength = 0;
    std::string implementationUID;
    std::string implementationName;
    std::vector<CRoleItem> roles;
    std::vector<CExtendedNegotiationItem> extendedNegotiation;
};

/// What an A-ASSOCIATE-RQ proposes or an A-ASSOCIATE-AC answers.
struct Proposal {
    std::vector<CPresCxt> contexts;
    CUserInformation userInformation;
};

/// Which of several accepted contexts a sender would like.
struct ContextPreference {
    int id = 0;
    std::string transferSyntax;

    bool Names(const CPresCxt& context) const { return context.id == id || context.accepted == transferSyntax; }
};

/// The presentation contexts of one association, which the host's DicomContexts shares. Every operation is atomic.
/// The association works from a copy of what was agreed, so a host's later changes cannot alter how data are coded.
class CPresCxtList : public CReferenceCount {
public:
    /// An empty list, to be proposed.
    CPresCxtList() = default;
    /// The list that a requester has sent.
    explicit CPresCxtList(Proposal received);

    bool IsEmpty() const;

    // As requester

    /// `transferSyntaxes` is a list text; empty for the configured one. An entry that ends in '*' gets a context of its
    /// own when `separateStarred`. Returns the id of the last context added, or 0 when the text names no syntax.
    /// Raises Error::TooManyContexts, and then adds none.
    std::uint8_t AddAbstractSyntax(const std::string& abstractSyntax, std::string_view transferSyntaxes = {},
                                   bool separateStarred = true);
    /// Asks for the provider's role for a SOP class, as the storage classes of a C-GET need, unless the host has
    /// chosen roles for it.
    void ProposeProviderRole(const std::string& sopClass);
    /// With the module's own user information.
    Proposal MakeRequest(std::uint32_t maximumLength);
    /// Keeps the contexts that were accepted. Raises when the answer is not one to this list, or answers a context
    /// twice.
    void TakeAnswer(const Proposal& answer);

    // As provider

    /// Settles what the host has left open, and returns the answer.
    Proposal Negotiate(std::uint32_t maximumLength);

    // Once the association is open

    /// The accepted contexts for an abstract syntax, best first: the hinted context, then those in the wanted transfer
    /// syntax, then the rest in the order in which they were proposed. Raises Error::AbstractSyntaxNotNegotiated.
    std::vector<CPresCxt> AcceptedContexts(std::string_view abstractSyntax,
                                           const ContextPreference& preference = {}) const;
    /// The best of them.
    CPresCxt FindPresentationContext(std::string_view abstractSyntax, const ContextPreference& preference = {}) const;
    /// None unless the context has been accepted.
    std::optional<CPresCxt> Accepted(std::uint8_t id) const;
    std::string PeerImplementationUID() const;

    // For the host's views

    /// Whether the list came from a requester, and so is ours to answer.
    bool IsReceived() const { return received_; }
    /// Whether the requester offered the transfer syntax for the context, whatever the answer has left of the offer.
    bool WasOffered(int id, std::string_view transferSyntax) const;
    /// Null for none.
    std::shared_ptr<CPresCxt> Find(int id) const;
    /// The context with the lowest id above this one; null for none.
    std::shared_ptr<CPresCxt> After(int id) const;
    void Remove(int id);

    /// To be held while using a context's transfer syntaxes or result, or one of the items below.
    CriticalSection& Lock() const { return lock_; }
    // A SOP class that has no such item is given an empty one.
    CRoleItem& RoleItem(const std::string& sopClass);
    CExtendedNegotiationItem& ExtendedNegotiationItem(const std::string& sopClass);

private:
    Proposal MakeProposal(std::uint32_t maximumLength) const;

    const bool received_ = false;
    mutable CriticalSection lock_;
    std::map<int, std::shared_ptr<CPresCxt>> contexts_;
    /// What a requester offered for each context, which no one changes.
    std::map<int, std::vector<std::string>> requested_;
    int nextId_ = 1;
    std::vector<CRoleItem> roles_;
    std::vector<CExtendedNegotiationItem> extendedNegotiation_;
    std::string peerImplementationUID_;
    std::map<int, CPresCxt> agreed_;
};

/// What a general-purpose association proposes: the setting "AbstractSyntax".
std::vector<std::string> GetAbstractSyntaxList();

}  // namespace halvane
