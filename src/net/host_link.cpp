#include "net/host_link.h"

#include "frame/log.h"

namespace halvane {
namespace {

/// Passes `succeeded` on.
bool LogIfFailed(bool succeeded, int association, std::string_view event) {
    if (!succeeded) {
        LogPrintf(association, LogLevel::Errors, "%s Event Failed", event);
    }
    return succeeded;
}

void LogIfClosed(const CMessageWindow& window, int association, std::string_view text) {
    if (!window.IsOpen()) {
        LogWrite(association, LogLevel::Events, text);
    }
}

}  // namespace

HostLink::HostLink(const ProviderOwner& owner)
    : owner_(owner), window_(Make<CMessageWindow>(owner.object, owner.onBroadcast)) {}

bool HostLink::AssociationRequest(DicomConnection& connection, const CAssociationSocketIn& association) {
    const int number = association.Number();
    bool isOK = true;
    const bool answered = window_->Send([&] {
        LogWrite(number, LogLevel::Events, "AssociationRequest Event Actioned");
        const AssociationAddresses addresses = association.Addresses();
        owner_.source.Fire(owner_.events.associationRequest, addresses.callingAE, addresses.calledAE, addresses.remote,
                           number, isOK, Make<DicomContexts>(association.Contexts()));
        owner_.source.Fire(owner_.events.associationRequest2, &connection, isOK);
    });
    return LogIfFailed(answered, number, "AssociationRequest") && isOK;
}

void HostLink::AssociationClose(DicomConnection& connection) {
    const int number = connection.AssociationNumber();
    const bool answered = window_->Send([&] {
        LogWrite(number, LogLevel::Events, "AssociationClose Event Actioned");
        owner_.source.Fire(owner_.events.associationClosed, &connection);
    });
    LogIfFailed(answered, number, "AssociationClose");
}

std::uint16_t HostLink::ImageReceived(SmartPtr<CMessage> dataSet, int association) {
    LogWrite(NoAssociation, LogLevel::Details, "in main Send DicomImage Received");
    long answer = DefaultStatus();
    // The task owns the image, so that whatever the host leaves in it is released on the host's thread.
    const bool answered =
        window_->Send([this, &answer, association, image = DicomImage::FromReceived(std::move(dataSet))] {
            owner_.images.OnImageReceived(image, association, answer);
        });
    return LogIfFailed(answered, association, "ImageReceived") ? static_cast<std::uint16_t>(answer)
                                                               : status::OutOfResources;
}

std::uint16_t HostLink::Verify() {
    LogWrite(NoAssociation, LogLevel::Details, "in main Send Verify Received");
    long answer = DefaultStatus();
    window_->Send([&] { owner_.source.Fire(owner_.events.verifyReceived, answer); });
    return static_cast<std::uint16_t>(answer);
}

std::uint16_t HostLink::SendEventReport(DicomConnection& connection, const DimseMessage& request) {
    LogIfClosed(*window_, connection.AssociationNumber(), "EventReport window missing (Send)");
    long answer = status::ProcessingFailure;
    const bool answered = window_->Send([&] { answer = FireEventReport(connection, request); });
    LogIfFailed(answered, connection.AssociationNumber(), "EventReport");
    return static_cast<std::uint16_t>(answer);
}

bool HostLink::ImageReceivedAsync(DicomConnection& connection, SmartPtr<CMessage> dataSet) {
    const bool posted =
        window_->Post([this, held = SmartPtr(&connection), image = DicomImage::FromReceived(std::move(dataSet))] {
            owner_.images.OnImageReceivedAsync(held, image);
        });
    return LogIfFailed(posted, connection.AssociationNumber(), "ImageReceivedAsync");
}

bool HostLink::QueryRequest(DicomConnection& connection) {
    return Announce(owner_.events.queryRequest, connection);
}

bool HostLink::NormalisedReceived(DicomConnection& connection) {
    return Announce(owner_.events.normalisedReceived, connection);
}

void HostLink::InfoMessage(InfoType type, int association, const std::string& text) {
    window_->Post(
        [this, type, text] { owner_.source.Fire(owner_.events.infoMessage, static_cast<short>(type), text); });
    LogAssocText(association, Direction::In, InfoTypeToLogLevel(type), text);
}

void HostLink::SendActionComplete(DicomConnection& connection, const Action& action, const std::string& error) {
    LogIfClosed(*window_, connection.AssociationNumber(), "ActionComplete window missing (Post)");
    const bool posted = window_->Post([this, held = SmartPtr(&connection), action, error] {
        owner_.source.Fire(owner_.events.actionComplete, held, action.name, action.tag.Get(), error.empty(), error);
    });
    LogIfFailed(posted || !IsOpen(), NoAssociation, "SendActionComplete");
}

void HostLink::SendActionUpdate(DicomConnection& connection, const Action& action, const ActionProgress& progress) {
    LogIfClosed(*window_, connection.AssociationNumber(), "ActionUpdate window missing (Post)");
    const bool posted = window_->Post([this, held = SmartPtr(&connection), action, progress] {
        owner_.source.Fire(owner_.events.actionUpdate, held, action.name, action.tag.Get(), progress.responseType,
                           progress.lastResponse, progress.lastDataSet, progress.lastImage);
    });
    LogIfFailed(posted || !IsOpen(), NoAssociation, "SendActionUpdate");
}

void HostLink::PostEventReport(DicomConnection& connection, const DimseMessage& request) {
    LogIfClosed(*window_, connection.AssociationNumber(), "EventReport window missing (Post)");
    const bool posted =
        window_->Post([this, held = SmartPtr(&connection), request] { FireEventReport(*held, request); });
    LogIfFailed(posted, connection.AssociationNumber(), "EventReport");
}

bool HostLink::Announce(const Event<CDispPtr<DicomConnection>>& event, DicomConnection& connection) {
    return window_->Post([this, &event, held = SmartPtr(&connection)] {
        LogWrite(held->AssociationNumber(), LogLevel::Events, "QueryRequest event Actioned");
        owner_.source.Fire(event, held);
    });
}

long HostLink::FireEventReport(DicomConnection& connection, const DimseMessage& request) const {
    LogWrite(connection.AssociationNumber(), LogLevel::Events, "Event report event Actioned");
    const auto eventType = static_cast<short>(request.command->GetUS(tag::EventTypeID));
    const auto dataSet = Make<DicomDataSet>(request.dataSet ? request.dataSet : Make<CMessage>());
    long answer = status::Success;
    owner_.source.Fire(owner_.events.eventReport, &connection, eventType, dataSet, answer);
    return answer;
}

}  // namespace halvane
