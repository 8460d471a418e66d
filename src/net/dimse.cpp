#include "net/dimse.h"

#include <atomic>

#include "frame/uids.h"
#include "net/query_text.h"

namespace halvane {
namespace {

constexpr std::uint16_t MediumPriority = 0;

DimseMessage MakeRequest(CommandField field, std::string_view sopClass) {
    DimseMessage request;
    request.command->AddString(tag::AffectedSOPClassUID, sopClass);
    request.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(field));
    request.command->AddUS(tag::MessageID, NextMessageID());
    return request;
}

DimseMessage MakeRequestWithData(CommandField field, std::string_view sopClass, SmartPtr<CMessage> dataSet) {
    DimseMessage request = MakeRequest(field, sopClass);
    request.command->AddUS(tag::Priority, MediumPriority);
    request.dataSet = std::move(dataSet);
    return request;
}

std::string AffectedOrRequested(const CMessage& command, Tag affected, Tag requested) {
    const std::string uid = command.GetString(affected);
    return uid.empty() ? command.GetString(requested) : uid;
}

}  // namespace

bool DimseMessage::IsResponse() const {
    return (static_cast<std::uint16_t>(Field()) & ResponseBit) != 0;
}

std::string DimseMessage::SOPClass() const {
    return AffectedOrRequested(*command, tag::AffectedSOPClassUID, tag::RequestedSOPClassUID);
}

std::string DimseMessage::SOPInstance() const {
    return AffectedOrRequested(*command, tag::AffectedSOPInstanceUID, tag::RequestedSOPInstanceUID);
}

std::uint16_t NextMessageID() {
    static std::atomic<std::uint16_t> next = 1;
    return next++;
}

DimseMessage MakeEchoRequest() {
    return MakeRequest(CommandField::CEchoRequest, uid::Verification);
}

DimseMessage MakeStoreRequest(SmartPtr<CMessage> dataSet) {
    const std::string sopClass = dataSet->GetString(tag::SOPClassUID);
    DimseMessage request = MakeRequestWithData(CommandField::CStoreRequest, sopClass, std::move(dataSet));
    request.command->AddString(tag::AffectedSOPInstanceUID, request.dataSet->GetString(tag::SOPInstanceUID));
    return request;
}

DimseMessage MakeQueryRequest(CommandField field, std::string_view sopClass, SmartPtr<CMessage> identifier) {
    return MakeRequestWithData(field, sopClass, WithNamedCharacterSet(std::move(identifier)));
}

DimseMessage MakeCancelRequest(const DimseMessage& request) {
    DimseMessage cancel{.contextId = request.contextId};
    cancel.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(CommandField::CCancelRequest));
    cancel.command->AddUS(tag::MessageIDBeingRespondedTo, request.MessageID());
    return cancel;
}

DimseMessage BuildResponseCommand(const DimseMessage& request, std::uint16_t status) {
    DimseMessage response{.contextId = request.contextId};
    CMessage& command = *response.command;
    command.AddString(tag::AffectedSOPClassUID, request.SOPClass());
    command.AddUS(tag::CommandField, static_cast<std::uint16_t>(request.Field()) | ResponseBit);
    command.AddUS(tag::MessageIDBeingRespondedTo, request.MessageID());
    command.AddUS(tag::Status, status);
    if (const std::string instance = request.SOPInstance(); !instance.empty()) {
        command.AddString(tag::AffectedSOPInstanceUID, instance);
    }
    return response;
}

DimseMessage BuildEventReportResponse(const DimseMessage& request, std::uint16_t status) {
    DimseMessage response = BuildResponseCommand(request, status);
    response.command->AddUS(tag::EventTypeID, request.command->GetUS(tag::EventTypeID));
    return response;
}

}  // namespace halvane
