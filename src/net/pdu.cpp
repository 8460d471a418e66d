#include "net/pdu.h"

#include <limits>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "data/stream.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/module_flags.h"
#include "frame/settings.h"
#include "frame/uids.h"

namespace halvane {
namespace {

using Bytes = std::span<const std::uint8_t>;

/// PS3.8 section 9.3 and PS3.7 annex D.
enum class ItemType : std::uint8_t {
    ApplicationContext = 0x10,
    ProposedContext = 0x20,
    AnsweredContext = 0x21,
    AbstractSyntax = 0x30,
    TransferSyntax = 0x40,
    UserInformation = 0x50,
    MaximumLength = 0x51,
    ImplementationUID = 0x52,
    RoleSelection = 0x54,
    ImplementationName = 0x55,
    ExtendedNegotiation = 0x56,
};

constexpr std::uint16_t ProtocolVersion = 1;
constexpr std::size_t AETitleSize = 16;
/// The body of a rejection, a release or an abort.
constexpr std::size_t ShortBodySize = 4;
/// The headers of a P-DATA-TF and of its PDV.
constexpr std::uint32_t DataOverhead = 12;

// Logging

struct PduLog {
    int association;
    Direction direction;

    template <class... Arguments>
    void operator()(std::string_view format, const Arguments&... arguments) const {
        LogAssocPrintf(association, direction, LogLevel::Details, format, arguments...);
    }
};

void LogContext(const PduLog& log, PduType type, const CPresCxt& context) {
    log("  Presentation Context %i", context.id);
    if (type == PduType::AssociateRequest) {
        log("    Abst Syntax=%s", context.abstractSyntax);
    } else if (context.result == ContextResult::Acceptance) {
        log("    Accepted");
    } else {
        log("    Rejected - reason= %i", context.result);
    }
    for (const std::string& syntax :
         type == PduType::AssociateRequest ? context.offered : std::vector{context.accepted}) {
        log("      Transfer Syntax=%s", syntax);
    }
}

void LogUserInformation(const PduLog& log, const CUserInformation& information) {
    log("  User information");
    log("    Max length= %i", information.maximumLength);
    if (!information.implementationUID.empty()) {
        log("    Imp UID= %s", information.implementationUID);
    }
    for (const CRoleItem& role : information.roles) {
        log("    SCU/SCP: %s SCU=%i SCP=%i", role.sopClass, role.user, role.provider);
    }
    if (!information.implementationName.empty()) {
        log("    Imp Name= %s", information.implementationName);
    }
    for (const CExtendedNegotiationItem& item : information.extendedNegotiation) {
        LogAssocHexDump(log.association, log.direction, LogLevel::Details,
                        Format("    Extended Negotiation: %s : ", item.sopClass), item.information);
    }
}

void LogAssociate(const PduLog& log, PduType type, const AssociatePDU& pdu, std::string_view applicationContext) {
    log("Association %s", type == PduType::AssociateRequest ? "request" : "acceptance");
    log("  Initiating AET=%s", pdu.callingAE);
    log("  Called AET=%s", pdu.calledAE);
    log("  Application Context=%s", applicationContext);
    for (const CPresCxt& context : pdu.proposal.contexts) {
        LogContext(log, type, context);
    }
    LogUserInformation(log, pdu.proposal.userInformation);
}

void LogReject(const PduLog& log, RejectPDU pdu) {
    log("Association Rejected - result=%i, source=%i, reason=%i", pdu.result, pdu.source, pdu.reason);
}

void LogRelease(const PduLog& log) {
    log("Association Closed Normally");
}

void LogAbort(const PduLog& log, AbortPDU pdu) {
    log("Association Aborted source=%i, reason=%i", pdu.source, pdu.reason);
}

// Writing

/// The fields of a PDU's body or of an item's.
class Fields {
public:
    Fields& Append(Bytes bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Fields& U8(std::uint8_t value) { return Append(BytesOf(value)); }
    Fields& U16(std::uint16_t value) { return U8(value >> 8).U8(value & 0xFF); }
    Fields& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
    Fields& Reserved(std::size_t count) { return Append(std::vector<std::uint8_t>(count)); }

    Fields& AETitle(std::string title) {
        title.resize(AETitleSize, ' ');
        return Append(TextBytes(title));
    }

    /// Preceded by their length.
    Fields& Counted(Bytes bytes) {
        if (bytes.size() > std::numeric_limits<std::uint16_t>::max()) {
            ThrowDicomErrorFormat("Association item is too long to be sent (length = %u)", bytes.size());
        }
        return U16(static_cast<std::uint16_t>(bytes.size())).Append(bytes);
    }

    Fields& Item(ItemType type, std::string_view text) { return Item(type, Fields().Append(TextBytes(text))); }
    Fields& Item(ItemType type, const Fields& fields) {
        return U8(static_cast<std::uint8_t>(type)).Reserved(1).Counted(fields.bytes_);
    }

    std::vector<std::uint8_t> AsPdu(PduType type) const {
        Fields pdu;
        pdu.U8(static_cast<std::uint8_t>(type)).Reserved(1).U32(static_cast<std::uint32_t>(bytes_.size()));
        return std::move(pdu.Append(bytes_).bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

Fields ProposedContextFields(const CPresCxt& context) {
    Fields fields;
    fields.U8(context.id).Reserved(3).Item(ItemType::AbstractSyntax, context.abstractSyntax);
    for (const std::string& syntax : context.offered) {
        fields.Item(ItemType::TransferSyntax, syntax);
    }
    return fields;
}

Fields AnsweredContextFields(const CPresCxt& context) {
    Fields fields;
    fields.U8(context.id).Reserved(1).U8(static_cast<std::uint8_t>(context.result)).Reserved(1);
    fields.Item(ItemType::TransferSyntax, context.accepted);
    return fields;
}

Fields UserInformationFields(const CUserInformation& information) {
    Fields fields;
    fields.Item(ItemType::MaximumLength, Fields().U32(information.maximumLength));
    if (!information.implementationUID.empty()) {
        fields.Item(ItemType::ImplementationUID, information.implementationUID);
    }
    for (const CRoleItem& role : information.roles) {
        fields.Item(ItemType::RoleSelection,
                    Fields().Counted(TextBytes(role.sopClass)).U8(role.user).U8(role.provider));
    }
    if (!information.implementationName.empty()) {
        fields.Item(ItemType::ImplementationName, information.implementationName);
    }
    for (const CExtendedNegotiationItem& item : information.extendedNegotiation) {
        fields.Item(ItemType::ExtendedNegotiation, Fields().Counted(TextBytes(item.sopClass)).Append(item.information));
    }
    return fields;
}

/// Without the items that the settings switch off, and with an abstract syntax in every context.
AssociatePDU AsSent(AssociatePDU pdu) {
    if (GetRegFlag("DisableRoleSelection", false)) {
        pdu.proposal.userInformation.roles.clear();
    }
    if (!Flags().enableExtendedNegotiation) {
        pdu.proposal.userInformation.extendedNegotiation.clear();
    }
    for (CPresCxt& context : pdu.proposal.contexts) {
        if (context.abstractSyntax.empty()) {
            context.abstractSyntax = uid::SecondaryCaptureImageStorage;
        }
    }
    return pdu;
}

/// For peers that look for the responding AE title in what is now a reserved field.
bool SendsRespondingAE() {
    constexpr std::uint32_t RespondingAEBit = 2;
    return (GetRegWord("Tolerant", 1) & RespondingAEBit) != 0;
}

// Reading

ItemType ReadItemType(ByteReader& reader) {
    return static_cast<ItemType>(reader.U8());
}

/// What follows an item's type.
Bytes ReadItemValue(ByteReader& reader) {
    reader.Skip(1);
    return reader.Take(reader.U16BE());
}

std::string Unpadded(Bytes bytes) {
    while (!bytes.empty() && (bytes.back() == 0 || bytes.back() == 0xFF)) {
        bytes = bytes.first(bytes.size() - 1);
    }
    return std::string(AsText(bytes));
}

/// An item whose place says what it is, so that its type doesn't matter.
std::string ReadTextItem(ByteReader& reader) {
    ReadItemType(reader);
    return Unpadded(ReadItemValue(reader));
}

CPresCxt ReadProposedContext(ByteReader item) {
    CPresCxt context;
    context.id = item.U8();
    item.Skip(3);
    context.abstractSyntax = ReadTextItem(item);
    while (!item.AtEnd()) {
        if (const ItemType type = ReadItemType(item); type != ItemType::TransferSyntax) {
            LogPrintf(NoAssociation, LogLevel::Errors, "Unknown type (should be Transfer Contect item- %X)", type);
        }
        context.offered.push_back(Unpadded(ReadItemValue(item)));
    }
    return context;
}

/// Some peers send no transfer syntax with a rejection; the next item then stands where it is expected.
CPresCxt ReadAnsweredContext(ByteReader item, ItemType nextItem) {
    CPresCxt context;
    context.id = item.U8();
    item.Skip(1);
    context.result = static_cast<ContextResult>(item.U8());
    item.Skip(1);
    if (const ItemType type = item.AtEnd() ? nextItem : ReadItemType(item); type == ItemType::TransferSyntax) {
        context.accepted = Unpadded(ReadItemValue(item));
    } else {
        LogPrintf(NoAssociation, LogLevel::Errors, "Unknown type (should be Transfer Context item- %X)", type);
    }
    return context;
}

CRoleItem ReadRole(ByteReader item) {
    return {
        .sopClass = Unpadded(item.Take(item.U16BE())), .user = (item.U8() & 1) != 0, .provider = (item.U8() & 1) != 0};
}

CExtendedNegotiationItem ReadExtendedNegotiation(ByteReader item) {
    std::string sopClass = Unpadded(item.Take(item.U16BE()));
    return {.sopClass = std::move(sopClass), .information = {item.Rest().begin(), item.Rest().end()}};
}

/// `reader` has just read the value, somewhere in `body`.
[[noreturn]] void ThrowInvalidValue(Bytes body, const ByteReader& reader) {
    ThrowInvalidDataAt(PduHeaderSize + (reader.Rest().data() - body.data()));
}

std::uint32_t ReadMaximumLength(ByteReader& reader, Bytes body) {
    reader.Skip(3);  // The value has four bytes, whatever length a peer gives it.
    const std::uint32_t length = reader.U32BE();
    if (length != 0 && length <= DataOverhead) {
        ThrowInvalidValue(body, reader);
    }
    return length;
}

CUserInformation ReadUserInformation(ByteReader item, Bytes body) {
    CUserInformation information;
    while (!item.AtEnd()) {
        switch (ReadItemType(item)) {
            case ItemType::MaximumLength:
                information.maximumLength = ReadMaximumLength(item, body);
                break;
            case ItemType::ImplementationUID:
                information.implementationUID = Unpadded(ReadItemValue(item));
                break;
            case ItemType::ImplementationName:
                information.implementationName = Unpadded(ReadItemValue(item));
                break;
            case ItemType::RoleSelection:
                information.roles.push_back(ReadRole(ByteReader(ReadItemValue(item))));
                break;
            case ItemType::ExtendedNegotiation:
                information.extendedNegotiation.push_back(ReadExtendedNegotiation(ByteReader(ReadItemValue(item))));
                break;
            default:
                ReadItemValue(item);
        }
    }
    return information;
}

Proposal ReadProposal(ByteReader& reader, PduType type, Bytes body) {
    const bool isRequest = type == PduType::AssociateRequest;
    Proposal proposal;
    ItemType next = ReadItemType(reader);
    while (next == (isRequest ? ItemType::ProposedContext : ItemType::AnsweredContext)) {
        const ByteReader item(ReadItemValue(reader));
        next = ReadItemType(reader);
        proposal.contexts.push_back(isRequest ? ReadProposedContext(item) : ReadAnsweredContext(item, next));
    }
    if (next == ItemType::ProposedContext || next == ItemType::AnsweredContext) {
        ThrowInvalidValue(body, reader);
    }
    proposal.userInformation = ReadUserInformation(ByteReader(ReadItemValue(reader)), body);
    return proposal;
}

void CheckShortBody(Bytes body) {
    if (body.size() < ShortBodySize) {
        ThrowDicomError(Error::ReceivedDataTooShort);
    }
}

// The words of PS3.8 table 9-21

constexpr char IllegalCode[] = "[illegal code]";

struct RejectSource {
    const char* name;
    /// By their numbers.
    std::vector<const char*> reasons;
};

const RejectSource* FindRejectSource(std::uint8_t source) {
    constexpr const char* Reserved = "reserved";
    static const RejectSource sources[] = {
        {"Service-user",
         {IllegalCode, "no-reason-given", "application-context-name-not-supported", "calling-AE-title-not-recognized",
          Reserved, Reserved, Reserved, "called-AE-title-not-recognized", Reserved, Reserved, Reserved}},
        {"Service-provider (ACSE related function)",
         {IllegalCode, "no-reason-given", "protocol-version-not-supported"}},
        {"Service-provider (Presentation related function)",
         {Reserved, "temporary-congestion", "local-limit-exceeded", Reserved, Reserved, Reserved, Reserved, Reserved}},
    };
    return source >= 1 && source <= std::size(sources) ? &sources[source - 1] : nullptr;
}

const char* NameAt(std::span<const char* const> names, std::size_t number) {
    return number < names.size() ? names[number] : IllegalCode;
}

}  // namespace

std::vector<std::uint8_t> EncodeAssociate(PduType type, const AssociatePDU& pdu, int association) {
    const AssociatePDU sent = AsSent(pdu);
    const bool isRequest = type == PduType::AssociateRequest;
    LogAssociate({association, Direction::Out}, type, sent, sent.applicationContext);

    Fields body;
    body.U16(ProtocolVersion).Reserved(2).AETitle(sent.calledAE).AETitle(sent.callingAE);
    if (!isRequest && SendsRespondingAE()) {
        body.AETitle(sent.calledAE).Reserved(AETitleSize);
    } else {
        body.Reserved(2 * AETitleSize);
    }
    body.Item(ItemType::ApplicationContext, sent.applicationContext);
    for (const CPresCxt& context : sent.proposal.contexts) {
        if (isRequest) {
            body.Item(ItemType::ProposedContext, ProposedContextFields(context));
        } else {
            body.Item(ItemType::AnsweredContext, AnsweredContextFields(context));
        }
    }
    return body.Item(ItemType::UserInformation, UserInformationFields(sent.proposal.userInformation)).AsPdu(type);
}

std::vector<std::uint8_t> EncodeReject(RejectPDU pdu, int association) {
    LogReject({association, Direction::Out}, pdu);
    return Fields().Reserved(1).U8(pdu.result).U8(pdu.source).U8(pdu.reason).AsPdu(PduType::AssociateReject);
}

std::vector<std::uint8_t> EncodeRelease(PduType type, int association) {
    LogRelease({association, Direction::Out});
    return Fields().Reserved(ShortBodySize).AsPdu(type);
}

std::vector<std::uint8_t> EncodeAbort(AbortPDU pdu, int association) {
    LogAbort({association, Direction::Out}, pdu);
    return Fields().Reserved(2).U8(pdu.source).U8(pdu.reason).AsPdu(PduType::Abort);
}

AssociatePDU DecodeAssociate(PduType type, Bytes body, int association) {
    try {
        ByteReader reader(body);
        if (reader.U16BE() != ProtocolVersion && !ToleratesWrongConstants()) {
            ThrowInvalidValue(body, reader);
        }
        reader.Skip(2);
        AssociatePDU pdu;
        pdu.calledAE = AsText(reader.Take(AETitleSize));
        pdu.callingAE = AsText(reader.Take(AETitleSize));
        reader.Skip(2 * AETitleSize);
        const bool isApplicationContext = ReadItemType(reader) == ItemType::ApplicationContext;
        const std::string applicationContext = Unpadded(ReadItemValue(reader));
        pdu.applicationContext = isApplicationContext ? applicationContext : "";
        pdu.proposal = ReadProposal(reader, type, body);
        LogAssociate({association, Direction::In}, type, pdu, applicationContext);
        return pdu;
    } catch (const EndOfInput&) {
        ThrowDicomError(Error::ReceivedDataTooShort);
    }
}

RejectPDU DecodeReject(Bytes body, int association) {
    CheckShortBody(body);
    const RejectPDU pdu{.result = body[1], .source = body[2], .reason = body[3]};
    LogReject({association, Direction::In}, pdu);
    return pdu;
}

void DecodeRelease(Bytes body, int association) {
    CheckShortBody(body);
    LogRelease({association, Direction::In});
}

AbortPDU DecodeAbort(Bytes body, int association) {
    CheckShortBody(body);
    const AbortPDU pdu{.source = body[2], .reason = body[3]};
    LogAbort({association, Direction::In}, pdu);
    return pdu;
}

std::string FormatRejectReason(RejectPDU pdu) {
    static constexpr const char* Results[] = {IllegalCode, "Permanent rejection", "Transient rejection"};
    const RejectSource* source = FindRejectSource(pdu.source);
    const std::string text =
        Format("Result=%i, Source=%i, Reason=%i Result = %s, Source = %s, ", pdu.result, pdu.source, pdu.reason,
               NameAt(Results, pdu.result), source ? source->name : IllegalCode);
    return source ? text + "Reason = " + NameAt(source->reasons, pdu.reason) : text;
}

}  // namespace halvane
