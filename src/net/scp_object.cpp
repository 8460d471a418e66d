#include "net/scp_object.h"

#include "frame/log.h"
#include "net/secure_socket.h"

namespace halvane {
namespace {

/// PS3.7 annex E: the comment is an LO.
constexpr std::size_t LongestErrorComment = 64;

DimseMessage BuildErrorResponse(const DimseMessage& request, const DCM_Exception& error) {
    DimseMessage response = BuildResponseCommand(request, status::ModuleError);
    response.command->AddString(tag::ErrorComment, std::string(error.what()).substr(0, LongestErrorComment));
    response.command->AddUS(tag::ErrorID, error.Code());
    return response;
}

}  // namespace

CSCPObject::CSCPObject(const ProviderOwner& owner) : link_(Make<HostLink>(owner)), acceptor_(*this, link_) {}

CSCPObject::~CSCPObject() {
    // First, because the acceptor waits for threads that may be waiting for the host.
    link_->Close();
}

bool CSCPObject::ListenSecure(long port, IDispatch* certificate, bool needClientCertificate) {
    return acceptor_.Listen(port, {}, CSecureSocket::Maker(TakeCertificate(certificate), needClientCertificate));
}

bool CSCPObject::AssociationRequest(DicomConnection& connection, CAssociationSocketIn& association) {
    return link_->AssociationRequest(connection, association);
}

void CSCPObject::AssociationClose(DicomConnection& connection) {
    link_->AssociationClose(connection);
}

void CSCPObject::ProcessRequest(DicomConnection& connection, CAssociationSocketIn& association,
                                const DimseMessage& request) {
    try {
        Dispatch(connection, association, request);
    } catch (...) {
        if (association.HasEnded()) {
            throw;
        }
        const DCM_Exception error = CurrentDicomError();
        association.Send(BuildErrorResponse(request, error));
        link_->InfoMessage(InfoType::Error, association.Number(), error.what());
    }
}

void CSCPObject::Dispatch(DicomConnection& connection, CAssociationSocketIn& association, const DimseMessage& request) {
    switch (request.Field()) {
        case CommandField::CStoreRequest:
            Store(connection, association, request);
            break;
        case CommandField::CFindRequest:
        case CommandField::CGetRequest:
        case CommandField::CMoveRequest:
            connection.Serve([&] { return link_->QueryRequest(connection); });
            break;
        case CommandField::CEchoRequest:
            link_->InfoMessage(InfoType::Information, association.Number(), "Verification request Received");
            association.Send(BuildResponseCommand(request, link_->Verify()));
            break;
        case CommandField::NEventReportRequest:
            association.Send(BuildEventReportResponse(request, link_->SendEventReport(connection, request)));
            break;
        case CommandField::NGetRequest:
        case CommandField::NSetRequest:
        case CommandField::NActionRequest:
        case CommandField::NCreateRequest:
        case CommandField::NDeleteRequest:
            link_->InfoMessage(InfoType::Information, association.Number(), "Normalised request received");
            connection.Serve([&] { return link_->NormalisedReceived(connection); });
            break;
        default:
            break;  // a C-CANCEL that has crossed the final response
    }
}

void CSCPObject::Store(DicomConnection& connection, CAssociationSocketIn& association, const DimseMessage& request) {
    LogWrite(NoAssociation, LogLevel::Details, "Store request received");
    if (!request.dataSet) {
        association.Send(BuildResponseCommand(request, status::UnableToProcess));
    } else if (asyncReceive_) {
        connection.Serve([&] { return link_->ImageReceivedAsync(connection, request.dataSet); });
    } else {
        association.Send(BuildResponseCommand(request, link_->ImageReceived(request.dataSet, association.Number())));
    }
}

}  // namespace halvane
