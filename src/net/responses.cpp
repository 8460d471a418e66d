#include "net/responses.h"

#include "frame/error.h"
#include "frame/log.h"
#include "frame/uids.h"
#include "net/operations.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

// PS3.4 tables C.4-1 to C.4-3.
constexpr std::uint16_t CannotCountMatches = 0xA701;
constexpr std::uint16_t CannotPerformSubOperations = 0xA702;
constexpr std::uint16_t MoveDestinationUnknown = 0xA801;
constexpr std::uint16_t IdentifierMismatch = 0xA900;

constexpr std::size_t LongestExplicitText = 0xFFFE;

bool IsInFamily(std::uint16_t value, std::uint16_t family) {
    return (value & 0xFF00) == family;
}

bool IsUnableToProcess(std::uint16_t value) {
    return (value & 0xF000) == status::UnableToProcess;
}

bool IsNormalised(const DimseMessage& request) {
    return request.Field() >= CommandField::NEventReportRequest;
}

bool IsRetrieval(const DimseMessage& request) {
    return request.Field() == CommandField::CGetRequest || request.Field() == CommandField::CMoveRequest;
}

SmartPtr<CAssociationSocketIn> RequireIncoming(const Conversation& conversation) {
    auto incoming = conversation.Incoming();
    if (!incoming) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
    return incoming;
}

void CopyIfPresent(CMessage& target, const CMessage& source, Tag tag) {
    if (auto element = source.GetAttribute(tag); !element->IsAbsent()) {
        target.SetAttribute(std::move(element));
    }
}

void AddErrorDetails(DimseMessage& response, const CMessage& errors) {
    CopyIfPresent(*response.command, errors, tag::ErrorComment);
    if (IsInFamily(response.Status(), IdentifierMismatch) || IsUnableToProcess(response.Status())) {
        CopyIfPresent(*response.command, errors, tag::OffendingElement);
    }
}

/// What remains goes on a pending response, and may go on a cancel; a final success, warning or failure leaves it out
/// (PS3.4 C.4.2.1.6, and likewise for C-GET in C.4.3).
void AddCounts(CMessage& command, const SubOperations& counts, std::uint16_t value) {
    if (status::IsPending(value) || value == status::Cancel) {
        command.AddUS(tag::NumberOfRemainingSubOperations, static_cast<std::uint16_t>(counts.remaining));
    }
    command.AddUS(tag::NumberOfCompletedSubOperations, static_cast<std::uint16_t>(counts.completed));
    command.AddUS(tag::NumberOfFailedSubOperations, static_cast<std::uint16_t>(counts.failed));
    command.AddUS(tag::NumberOfWarningSubOperations, static_cast<std::uint16_t>(counts.warning));
}

/// Explicit VR has room for about a thousand UIDs. A shortened list is better than no final response.
SmartPtr<CMessage> FailuresThatFit(SmartPtr<CMessage> failures, const std::optional<CPresCxt>& context) {
    const std::string list = failures->GetString(tag::FailedSOPInstanceUIDList);
    if (list.size() <= LongestExplicitText || !context || context->accepted == uid::ImplicitVRLittleEndian) {
        return failures;
    }
    auto shortened = failures->CopyWithoutPixelData();
    shortened->AddString(tag::FailedSOPInstanceUIDList, list.substr(0, list.rfind('\\', LongestExplicitText)));
    return shortened;
}

void CompleteFindResponse(const Conversation& conversation, DimseMessage& response) {
    const std::uint16_t value = response.Status();
    if (status::IsPending(value)) {
        ThrowDicomError(Error::FindPendingWithoutData);
    }
    if (IsInFamily(value, status::OutOfResources) || IsInFamily(value, IdentifierMismatch) ||
        IsUnableToProcess(value)) {
        AddErrorDetails(response, *conversation.Errors());
    }
}

void CompleteRetrievalResponse(Conversation& conversation, DimseMessage& response) {
    const std::uint16_t value = response.Status();
    if (value == status::Success || value == CannotPerformSubOperations || value == status::Cancel ||
        value == status::SubOperationsFailed || value == status::Pending) {
        AddCounts(*response.command, conversation.Counts(), value);
    } else if (value == CannotCountMatches || value == MoveDestinationUnknown || value == IdentifierMismatch ||
               IsUnableToProcess(value)) {
        AddErrorDetails(response, *conversation.Errors());
    }

    // A pending response has no data set (PS3.4 C.4.2.1.4.2), and a requester that expects none loses its place.
    if (!status::IsPending(value) && conversation.Counts().failed > 0 &&
        conversation.Failures()->Has(tag::FailedSOPInstanceUIDList)) {
        response.dataSet =
            FailuresThatFit(conversation.Failures(), conversation.Incoming()->Contexts()->Accepted(response.contextId));
    }
}

/// A retrieval that the host calls a success is not one when a sub-operation failed or had a warning: B000 stands for
/// "one or more failures or warnings" (PS3.4 tables C.4-2, C.4-3).
std::uint16_t RetrievalOutcome(Conversation& conversation, std::uint16_t value, int association) {
    const SubOperations& counts = conversation.Counts();
    if (value != status::Success || (counts.failed == 0 && counts.warning == 0)) {
        return value;
    }
    const bool isNoneDone = counts.completed == 0 && counts.warning == 0;
    const std::uint16_t outcome = isNoneDone ? CannotPerformSubOperations : status::SubOperationsFailed;
    LogAssocPrintf(association, Direction::Out, LogLevel::Warnings,
                   "Status %X sent as %X: %i sub-operations failed, %i had warnings", value, outcome,
                   counts.failed.load(), counts.warning.load());
    return outcome;
}

void SendStatusResponse(Conversation& conversation, std::uint16_t value) {
    const auto incoming = RequireIncoming(conversation);
    const DimseMessage request = conversation.Request();
    if (IsRetrieval(request)) {
        value = RetrievalOutcome(conversation, value, incoming->Number());
    }
    DimseMessage response = BuildResponseCommand(request, value);
    if (request.Field() == CommandField::CFindRequest) {
        CompleteFindResponse(conversation, response);
    } else if (IsRetrieval(request)) {
        CompleteRetrievalResponse(conversation, response);
    }
    incoming->Send(response);
}

void HonourWaitingCancel(Conversation& conversation) {
    const auto incoming = conversation.Incoming();
    if (incoming->IsMessageWaiting() && incoming->Receive().Field() == CommandField::CCancelRequest) {
        const ScopeExit finish([&] { FinishRequest(conversation); });
        AnswerCancel(conversation);
    }
}

/// The requester of an N-CREATE may leave it to us to name the instance.
void NameCreatedInstance(const DimseMessage& request, DimseMessage& response) {
    const std::string instance = response.dataSet->GetString(tag::SOPInstanceUID);
    if (request.command->GetString(tag::AffectedSOPInstanceUID).empty() && !instance.empty()) {
        response.command->AddString(tag::AffectedSOPInstanceUID, instance);
    }
}

}  // namespace

bool IsServingMove(const Conversation& conversation) {
    return conversation.Incoming() && conversation.Request().Field() == CommandField::CMoveRequest;
}

bool IsServingRetrieval(const Conversation& conversation) {
    return conversation.Incoming() && IsRetrieval(conversation.Request());
}

void AnswerCancel(Conversation& conversation) {
    conversation.NoteCancelled();
    SendStatusResponse(conversation, status::Cancel);
}

void FinishRequest(Conversation& conversation) {
    if (IsServingMove(conversation)) {
        conversation.CloseOutgoing();
    }
    conversation.EndRequest();
}

void DoSendStatus(Conversation& conversation, std::uint16_t status) {
    if (IsNormalised(conversation.Request()) || !(status::IsPending(status) || status == status::Cancel)) {
        const ScopeExit finish([&] { FinishRequest(conversation); });
        SendStatusResponse(conversation, status);
        return;
    }
    SendStatusResponse(conversation, status);
    // What follows any other response is the requester's next request, which is not ours to read.
    if (status::IsPending(status) && IsServingMove(conversation)) {
        HonourWaitingCancel(conversation);
    }
}

void DoSendData(Conversation& conversation, std::span<const SmartPtr<CMessage>> dataSets, std::uint16_t status) {
    const auto incoming = RequireIncoming(conversation);
    const DimseMessage request = conversation.Request();
    for (const SmartPtr<CMessage>& dataSet : dataSets) {
        DimseMessage response = BuildResponseCommand(request, status);
        response.dataSet = dataSet;
        response.writeIdentity = !IsNormalised(request);
        if (request.Field() == CommandField::NCreateRequest) {
            NameCreatedInstance(request, response);
        }
        incoming->Send(response);
    }
    // With nothing sent, the requester is still owed its response.
    if (IsNormalised(request) && !dataSets.empty()) {
        FinishRequest(conversation);
    }
}

}  // namespace halvane
