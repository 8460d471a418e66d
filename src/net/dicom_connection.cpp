#include "net/dicom_connection.h"

#include <utility>

#include "data/host_text.h"
#include "net/connection_members.h"
#include "net/connection_registry.h"
#include "net/operation_runner.h"
#include "net/thread_trace.h"

namespace halvane {

DicomConnection::DicomConnection() : DicomConnection(nullptr, nullptr) {}

DicomConnection::DicomConnection(SmartPtr<ProviderLink> owner) : DicomConnection(std::move(owner), nullptr) {}

DicomConnection::DicomConnection(SmartPtr<ProviderLink> owner, SmartPtr<CAssociationSocketIn> association)
    : state_(std::make_unique<ConnectionState>(*this, std::move(owner), std::move(association))),
      runner_(std::make_unique<OperationRunner>(*this, *state_)) {
    TraceThread(Format(state_->Incoming() ? "***New DicomConnection %x" : "***New DicomConnection - Outgoing %x",
                       static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this))));
    AddLiveConnection(*this);
}

DicomConnection::~DicomConnection() {
    RemoveLiveConnection(*this);
    state_->CloseOutgoing();
    TraceThread("~DicomConnection - out");
}

int DicomConnection::AssociationNumber() const {
    const SmartPtr<CAssociationSocket> association = state_->MainAssociation();
    return association ? association->Number() : NoAssociation;
}

void DicomConnection::BeginRequest(const DimseMessage& request) {
    state_->BeginRequest(request);
    // The host serving a normalised request finds its instance where it would after sending one.
    if (request.Field() >= CommandField::NEventReportRequest) {
        state_->Results().SetInstanceUID(request.SOPInstance());
    }
}

void DicomConnection::Serve(const std::function<bool()>& announce) {
    runner_->Serve(announce);
}

void DicomConnection::DeliverResponse(const DimseMessage& response) {
    state_->ShowMessage(response);
}

void DicomConnection::OnAssociationEnded() {
    state_->CloseOutgoing();
}

void DicomConnection::StopOutgoing() {
    if (const SmartPtr<CAssociationSocketOut> association = state_->Outgoing()) {
        association->Stop();
    }
}

void DicomConnection::SetChangeLossyUIDs(bool change) {
    runner_->Wait();
    changeLossyUIDs_ = change;
    if (const SmartPtr<CAssociationSocket> association = state_->SendingAssociation()) {
        association->SetChangeLossyUIDs(change);
    }
}

const ClassDescription& DicomConnection::Class() {
    using Self = DicomConnection;
    static const ClassDescription description{
        "DicomConnection", ClassNumber::DicomConnection,
        "Object representing an incoming query/retrieve request or outgoing association",
        DispatchTable::Join({
            {
                Field<&Self::hostTag_>(1, "Tag", "Any value of the host's own; an operation's events carry a copy"),
                ObjectTypeProperty(13),
                Field<&Self::preferredTS_>(114, "PreferredTS",
                                           "The transfer syntax to send in, where there is a choice"),
                Field<&Self::preferredPCID_>(115, "PreferredPCID", "The context to send on, where there is a choice"),
                HostTextField<&Self::coercionSOP_>(124, "CoercionSOP",
                                                   "The SOP class for images whose own the peer refuses"),
                Property<&Self::ChangeLossyUIDs, &Self::SetChangeLossyUIDs>(
                    206, "ChangeLossyUIDs", "Whether an image gets a new UID when it is sent with lossy compression"),
                Field<&Self::useTLS_>(502, "UseTLS", "Whether SetDestination opens its association over TLS"),
                Field<&Self::localCertificate_>(503, "LocalCertificate",
                                                "The certificate for a TLS server that asks for one"),
                AddressProperty(),
            },
            ConnectionProperties(),
            ConnectionMethods(),
            NormalisedMethods(),
        })};
    return description;
}

}  // namespace halvane
