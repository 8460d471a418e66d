#include "frame/error.h"
#include "frame/log.h"
#include "net/association.h"

namespace halvane {
namespace {

void LogStep(int association, Direction direction, std::string_view text) {
    LogAssocText(association, direction, LogLevel::Associations, text);
}

}  // namespace

CAssociationSocketIn::CAssociationSocketIn(std::unique_ptr<CSyncSocket> socket) {
    Channel().Attach(std::move(socket));
}

void CAssociationSocketIn::ReadAssociateRequest() {
    try {
        LogAssocText(Number(), Direction::In, LogLevel::Details, "New thread started for new connection");
        CSyncSocket& socket = Channel().Socket();
        const std::string remote = socket.PeerAddress();
        LogStep(Number(), Direction::In, "TCP connection from " + remote);
        socket.Negotiate();

        const PduType type = NextPduType();
        if (type != PduType::AssociateRequest) {
            ThrowDicomError(Error::BadInitialPduType, type);
        }
        AssociatePDU request = DecodeAssociate(type, Channel().ReadBody(), Number());
        calledAE_ = request.calledAE;
        callingAE_ = request.callingAE;
        SetAddresses({callingAE_, calledAE_, remote, socket.LocalAddress(), socket.LocalPort()});
        SetPeerMaximumLength(request.proposal.userInformation.maximumLength);
        SetContexts(Make<CPresCxtList>(std::move(request.proposal)));
    } catch (...) {
        throw Channel().Fail();
    }
}

void CAssociationSocketIn::Accept() {
    try {
        LogStep(Number(), Direction::In, "Association accepted");
        const AssociatePDU answer{
            .calledAE = calledAE_, .callingAE = callingAE_, .proposal = Contexts()->Negotiate(MaximumLength())};
        Channel().SendPdu(EncodeAssociate(PduType::AssociateAccept, answer, Number()));
    } catch (...) {
        throw Channel().Fail();
    }
}

void CAssociationSocketIn::Reject() {
    LogStep(Number(), Direction::In, "Association Rejected");
    Channel().SendPdu(EncodeReject({}, Number()));
    LogStep(Number(), Direction::Out, "Pre-close");
    Channel().Close();
    LogStep(Number(), Direction::Out, "Post-close");
}

std::optional<DimseMessage> CAssociationSocketIn::NextRequest() {
    try {
        AwaitInput();
        const PduType type = NextPduType();
        if (type == PduType::Data) {
            return Receive();
        }
        if (type != PduType::ReleaseRequest) {
            ThrowDicomError(Error::BadSubsequentPduType, type);
        }
        LogStep(Number(), Direction::In, "Release request received");
        DecodeRelease(Channel().ReadBody(), Number());
        Channel().SendPdu(EncodeRelease(PduType::ReleaseResponse, Number()));
        LogStep(Number(), Direction::In, "Release acceptance sent");
        Channel().Close();
        return std::nullopt;
    } catch (...) {
        throw Channel().Fail();
    }
}

}  // namespace halvane
