#include "net/connection_state.h"

#include <utility>

#include "net/connection_registry.h"
#include "net/thread_trace.h"

namespace halvane {

ConnectionState::ConnectionState(DicomConnection& connection, SmartPtr<ProviderLink> owner,
                                 SmartPtr<CAssociationSocketIn> incoming)
    : connection_(connection), owner_(std::move(owner)), incoming_(std::move(incoming)) {
    if (incoming_) {
        remoteCertificate_.Set(incoming_->PeerCertificate());
    }
}

SmartPtr<CAssociationSocketOut> ConnectionState::Outgoing() const {
    const std::scoped_lock lock(lock_);
    return outgoing_;
}

SmartPtr<CAssociationSocket> ConnectionState::MainAssociation() const {
    return incoming_ ? SmartPtr<CAssociationSocket>(incoming_) : Outgoing();
}

bool ConnectionState::SendsToDestination() const {
    const std::scoped_lock lock(lock_);
    return !incoming_ || request_.field == CommandField::CMoveRequest;
}

SmartPtr<CAssociationSocket> ConnectionState::SendingAssociation() const {
    return SendsToDestination() ? SmartPtr<CAssociationSocket>(Outgoing()) : incoming_;
}

SmartPtr<CPresCxtList> ConnectionState::SendingContexts() {
    if (!SendsToDestination()) {
        return incoming_->Contexts();
    }
    const std::scoped_lock lock(lock_);
    if (!contexts_) {
        contexts_ = Make<CPresCxtList>();
    }
    return contexts_;
}

void ConnectionState::OpenDestination(const Destination& destination) {
    TraceThread("DESTINATION1");
    CloseOutgoing();
    isCancelled_ = false;
    isCancelRequested_ = false;

    const SmartPtr<CPresCxtList> contexts = ContextsToPropose();
    const auto association = Make<CAssociationSocketOut>();
    association->SetChangeLossyUIDs(destination.changeLossyUIDs);
    association->SetEventReportHandler([this, awaitStatus = destination.awaitEventStatus](const DimseMessage& request) {
        return ReportEvent(request, awaitStatus);
    });

    // Known before it is open, so that other threads can abort or stop it meanwhile.
    ExchangeOutgoing(association);
    try {
        if (incoming_ && HasOwnerClosed()) {  // too late to be stopped, and the provider is waiting for this thread
            ThrowDicomError(Error::AssociationAborted);
        }
        association->Open(destination.peer, contexts, &remoteCertificate_);
    } catch (...) {
        DropOutgoing();
        throw;
    }
    const std::scoped_lock lock(lock_);
    contexts_ = contexts;
}

SmartPtr<CPresCxtList> ConnectionState::ContextsToPropose() const {
    const std::scoped_lock lock(lock_);
    if (contexts_ && !contexts_->IsEmpty()) {
        return contexts_;
    }
    auto contexts = Make<CPresCxtList>();
    for (const std::string& abstractSyntax : GetAbstractSyntaxList()) {
        contexts->AddAbstractSyntax(abstractSyntax);
    }
    return contexts;
}

void ConnectionState::CloseOutgoing() {
    const SmartPtr<CAssociationSocketOut> association = Outgoing();
    if (!association) {
        return;
    }
    TraceThread("CloseSocket - in");
    if (association->IsAbortRequested()) {
        association->SendAbort();
    } else {
        TraceThread("Releasing Destination");
        association->ReleaseAssociation();
    }
    DropOutgoing();
    TraceThread("CloseSocket - out");
}

void ConnectionState::DropOutgoing() {
    ExchangeOutgoing(nullptr);
}

SmartPtr<CAssociationSocketOut> ConnectionState::ExchangeOutgoing(SmartPtr<CAssociationSocketOut> association) {
    const std::scoped_lock lock(lock_);
    return std::exchange(outgoing_, std::move(association));
}

std::uint16_t ConnectionState::ReportEvent(const DimseMessage& request, bool awaitStatus) {
    if (!incoming_) {
        ShowMessage(request);
    }
    if (owner_ && awaitStatus) {
        return owner_->SendEventReport(connection_, request);
    }
    if (owner_) {
        owner_->PostEventReport(connection_, request);
    }
    return status::Success;
}

void ConnectionState::BeginRequest(const DimseMessage& request) {
    if (request.Field() == CommandField::CCancelRequest) {
        ShowMessage(request);
        return;
    }
    IncomingRequest incoming = IncomingRequest::From(request);
    isCancelled_ = false;
    isCancelRequested_ = false;
    counts_.remaining = counts_.completed = counts_.failed = counts_.warning = 0;

    const std::scoped_lock lock(lock_);
    if (incoming.field > CommandField::NEventReportRequest) {
        metaSOPClass_ = request.SOPClass();
    }
    // The old request is let go outside the lock: it may hold the last reference on another connection.
    std::swap(request_, incoming);
}

void ConnectionState::ShowMessage(const DimseMessage& message) {
    const std::scoped_lock lock(lock_);
    request_.Show(message);
}

IncomingRequest ConnectionState::ShownRequest() const {
    const std::scoped_lock lock(lock_);
    return request_;
}

DimseMessage ConnectionState::Request() const {
    return ShownRequest().message;
}

SmartPtr<CMessage> ConnectionState::Failures() const {
    return ShownRequest().failures->Message();
}

SmartPtr<CMessage> ConnectionState::Errors() const {
    return ShownRequest().errors->Message();
}

std::string ConnectionState::MetaSOPClass() const {
    const std::scoped_lock lock(lock_);
    return metaSOPClass_;
}

void ConnectionState::SetMetaSOPClass(const std::string& sopClass) {
    const std::scoped_lock lock(lock_);
    metaSOPClass_ = sopClass;
}

void ConnectionState::NoteCancelled() {
    isCancelled_ = true;
    if (owner_) {
        owner_->InfoMessage(InfoType::Information, connection_.AssociationNumber(), "Query Cancelled");
    }
}

void ConnectionState::BeginOperation(std::optional<Action> reported) {
    reported_ = std::move(reported);
    isLastOperation_ = false;
}

void ConnectionState::RegisterMessageID(std::uint16_t id) {
    AddRunningRequest(id, connection_);
}

void ConnectionState::UnregisterMessageID(std::uint16_t id) {
    RemoveRunningRequest(id);
}

void ConnectionState::AddResponse(const SmartPtr<CMessage>& response) {
    Record(response, "Response");
}

void ConnectionState::AddDataSet(const SmartPtr<CMessage>& response, SmartPtr<CMessage> dataSet) {
    results_.DataSets()->AddMessage(std::move(dataSet));
    Record(response, "DataSet");
}

void ConnectionState::AddImage(const SmartPtr<CMessage>& response, SmartPtr<CMessage> image) {
    results_.Images()->AddImage(DicomImage::FromReceived(std::move(image)));
    Record(response, "Image");
}

void ConnectionState::Record(const SmartPtr<CMessage>& response, const char* responseType) {
    const ActionProgress progress = results_.AddResponse(response, responseType);
    if (reported_ && !isLastOperation_) {
        owner_->SendActionUpdate(connection_, *reported_, progress);
    }
}

}  // namespace halvane
