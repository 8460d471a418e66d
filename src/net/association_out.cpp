#include "frame/consent.h"
#include "frame/error.h"
#include "frame/log.h"
#include "net/association.h"
#include "net/secure_socket.h"
#include "net/thread_trace.h"

namespace halvane {
namespace {

std::unique_ptr<CSyncSocket> SocketFor(const Peer& peer, int association) {
    if (peer.useTLS) {
        return std::make_unique<CSecureSocket>(association, peer.localCertificate);
    }
    return std::make_unique<CSyncSocket>();
}

}  // namespace

CAssociationSocketOut::CAssociationSocketOut() {
    CheckScriptSafety(ScriptOperation::Network);
}

CAssociationSocketOut::~CAssociationSocketOut() {
    TraceThread("Deleting Assoc Out\n");
}

void CAssociationSocketOut::Open(const Peer& peer, const SmartPtr<CPresCxtList>& contexts,
                                 CertificateHolder* remoteCertificate) {
    SetAddresses({.callingAE = peer.callingAE, .calledAE = peer.calledAE, .remote = peer.node, .local = {}});
    SetContexts(contexts);
    try {
        Connect(peer);
        if (peer.useTLS && remoteCertificate) {
            remoteCertificate->Set(Channel().Socket().PeerCertificate());
        }
        const AssociatePDU request{
            .calledAE = peer.calledAE, .callingAE = peer.callingAE, .proposal = contexts->MakeRequest(MaximumLength())};
        Channel().SendPdu(EncodeAssociate(PduType::AssociateRequest, request, Number()));
        ReadAnswer(*contexts);
    } catch (...) {
        const DCM_Exception& error = Channel().Fail();
        LogAssocPrintf(Number(), Direction::Out, LogLevel::Errors, "Connect Failed - message=%s", error.what());
        throw error;
    }
}

void CAssociationSocketOut::Connect(const Peer& peer) {
    LogAssocText(Number(), Direction::Out, LogLevel::Details, "About to create socket");
    LogAssocPrintf(Number(), Direction::Out, LogLevel::Details, "Connecting to : %s, Port : %i", peer.node, peer.port);
    // Attached first, so that Stop can end the attempt.
    CSyncSocket& socket = Channel().Attach(SocketFor(peer, Number()));
    try {
        if (!std::in_range<std::uint16_t>(peer.port) ||
            !socket.Connect(peer.node, static_cast<std::uint16_t>(peer.port))) {
            ThrowDicomError(Error::TcpConnectFailed);
        }
    } catch (...) {
        Channel().Close();  // there is no connection on which an A-ABORT could go
        throw;
    }
    LogAssocText(Number(), Direction::Out, LogLevel::Details, "Socket connected");
    // The node may be a name: from here on the peer is known by the address that the connection has reached.
    SetAddresses({.callingAE = peer.callingAE,
                  .calledAE = peer.calledAE,
                  .remote = socket.PeerAddress(),
                  .local = socket.LocalAddress(),
                  .localPort = socket.LocalPort()});
}

void CAssociationSocketOut::ReadAnswer(CPresCxtList& contexts) {
    const PduType type = NextPduType();
    if (type == PduType::AssociateReject) {
        const RejectPDU reject = DecodeReject(Channel().ReadBody(), Number());
        Channel().Finish();
        ThrowDicomError(Error::AssociationRejected, FormatRejectReason(reject));
    }
    if (type != PduType::AssociateAccept) {
        ThrowDicomError(Error::BadInitialPduType, type);
    }
    const Proposal answer = DecodeAssociate(type, Channel().ReadBody(), Number()).proposal;
    contexts.TakeAnswer(answer);
    SetPeerMaximumLength(answer.userInformation.maximumLength);
}

void CAssociationSocketOut::SetEventReportHandler(EventReportHandler handler) {
    eventReportHandler_ = std::move(handler);
}

DimseMessage CAssociationSocketOut::ReceiveReply() {
    DimseMessage message = Receive();
    while (message.Field() == CommandField::NEventReportRequest) {
        ReplyEventReport(message);
        message = Receive();
    }
    return message;
}

void CAssociationSocketOut::AnswerWaitingEventReport() {
    if (!IsMessageWaiting()) {
        return;
    }
    if (const DimseMessage message = Receive(); message.Field() == CommandField::NEventReportRequest) {
        ReplyEventReport(message);
    }
}

void CAssociationSocketOut::ReplyEventReport(const DimseMessage& request) {
    Send(BuildEventReportResponse(request, eventReportHandler_ ? eventReportHandler_(request) : status::Success));
}

void CAssociationSocketOut::ReleaseAssociation() {
    LogAssocText(Number(), Direction::In, LogLevel::Associations, "Entering Release");
    try {
        if (!HasEnded()) {
            ExchangeRelease();
        }
    } catch (const std::exception&) {
        LogAssocText(Number(), Direction::In, LogLevel::Associations, "Caught module excpetion");
    } catch (...) {
        LogAssocText(Number(), Direction::In, LogLevel::Associations, "Caught other excpetion");
    }
    Channel().Finish();
    LogAssocText(Number(), Direction::In, LogLevel::Associations, "Leaving Release");
}

void CAssociationSocketOut::ExchangeRelease() {
    Channel().SendPdu(EncodeRelease(PduType::ReleaseRequest, Number()));
    if (const PduType type = NextPduType(); type == PduType::ReleaseResponse) {
        DecodeRelease(Channel().ReadBody(), Number());
    } else {
        LogAssocPrintf(Number(), Direction::In, LogLevel::Warnings, "Release responses wrong - %i\n", type);
    }
}

}  // namespace halvane
