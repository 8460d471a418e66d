#include <optional>

#include "frame/error.h"
#include "frame/log.h"
#include "net/association.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// A peer may have one request outstanding (PS3.7 D.3.3.3). One that sends far more in place of a response has the last
/// of them taken for its answer.
constexpr std::size_t MostKeptRequests = 16;

void SetAndNotify(Monitor& monitor, bool& flag, bool value) {
    const std::scoped_lock lock(monitor);
    flag = value;
    monitor.NotifyAll();
}

void LogStep(int association, Direction direction, std::string_view text) {
    LogAssocText(association, direction, LogLevel::Associations, text);
}

/// What the upper layer cannot serve, whatever the host would say.
std::optional<RejectPDU> RefusalOf(const AssociatePDU& request) {
    if (request.applicationContext.empty()) {
        return refusal::NoApplicationContext;
    }
    if (request.proposal.contexts.empty()) {
        return refusal::NoPresentationContext;
    }
    return std::nullopt;
}

}  // namespace

CAssociationSocketIn::CAssociationSocketIn(std::unique_ptr<CSyncSocket> socket)
    // PS3.8 9.1.2: the ARTIM timer starts once the connection has been accepted.
    : requestDeadline_(std::chrono::steady_clock::now() + Channel().Timeout()) {
    Channel().Attach(std::move(socket));
}

void CAssociationSocketIn::ReadAssociateRequest() {
    try {
        LogAssocText(Number(), Direction::In, LogLevel::Details, "New thread started for new connection");
        CSyncSocket& socket = Channel().Socket();
        const std::string remote = socket.PeerAddress();
        LogStep(Number(), Direction::In, "TCP connection from " + remote);
        Negotiate();

        const PduType type = NextPduType();
        if (type != PduType::AssociateRequest) {
            ThrowDicomError(Error::BadInitialPduType, type);
        }
        AssociatePDU request = DecodeAssociate(type, Channel().ReadBody(), Number());
        if (const std::optional<RejectPDU> refusal = RefusalOf(request)) {
            Refuse(*refusal);
        }
        calledAE_ = request.calledAE;
        callingAE_ = request.callingAE;
        SetAddresses({callingAE_, calledAE_, remote, socket.LocalAddress(), socket.LocalPort()});
        SetPeerMaximumLength(request.proposal.userInformation.maximumLength);
        SetContexts(Make<CPresCxtList>(std::move(request.proposal)));
    } catch (...) {
        throw Channel().Fail();
    }
}

void CAssociationSocketIn::Negotiate() {
    try {
        Channel().Socket().Negotiate();
    } catch (...) {
        Channel().Close();  // there is no session in which an A-ABORT could go
        throw;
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

void CAssociationSocketIn::Reject(RejectPDU rejection) {
    LogStep(Number(), Direction::In, "Association Rejected");
    Channel().SendPdu(EncodeReject(rejection, Number()));
    LogStep(Number(), Direction::Out, "Pre-close");
    Channel().Close();
    LogStep(Number(), Direction::Out, "Post-close");
}

void CAssociationSocketIn::Refuse(RejectPDU rejection) {
    Reject(rejection);
    ThrowDicomError(Error::AssociationRejected, FormatRejectReason(rejection));
}

void CAssociationSocketIn::Expire() {
    Channel().Expire();
}

std::optional<DimseMessage> CAssociationSocketIn::NextRequest() {
    for (;;) {
        {
            const std::scoped_lock lock(turn_);
            turn_.Wait([this] { return !isReporting_; });
            if (!arrived_.empty()) {
                std::optional<DimseMessage> next = std::move(arrived_.front());
                arrived_.pop_front();
                return next;
            }
            isReading_ = true;
        }
        const ScopeExit leave([this] { SetAndNotify(turn_, isReading_, false); });
        ReadArrival(false);
    }
}

void CAssociationSocketIn::ReadArrival(bool waitIsLimited) {
    std::optional<DimseMessage> message;
    try {
        if (!waitIsLimited) {
            AwaitInput();
        }
        const std::scoped_lock lock(StreamLock());
        const PduType type = NextPduType();
        if (type == PduType::Data) {
            message = Receive();
        } else if (type == PduType::ReleaseRequest) {
            GrantRelease();
        } else {
            ThrowDicomError(Error::BadSubsequentPduType, type);
        }
    } catch (...) {
        const std::scoped_lock lock(StreamLock());
        throw Channel().Fail();
    }
    const std::scoped_lock lock(turn_);
    arrived_.push_back(std::move(message));
}

void CAssociationSocketIn::GrantRelease() {
    LogStep(Number(), Direction::In, "Release request received");
    DecodeRelease(Channel().ReadBody(), Number());
    Channel().SendPdu(EncodeRelease(PduType::ReleaseResponse, Number()));
    LogStep(Number(), Direction::In, "Release acceptance sent");
    Channel().Close();
}

DimseMessage CAssociationSocketIn::ExchangeEventReport(DimseMessage& request, std::string_view abstractSyntax,
                                                       const ContextPreference& preference) {
    SetAndNotify(turn_, isReporting_, true);
    const ScopeExit end([this] { SetAndNotify(turn_, isReporting_, false); });
    SendRequest(request, abstractSyntax, preference);
    try {
        return AwaitEventResponse();
    } catch (const DCM_Exception& error) {
        RequestAbort({});  // a late response would be taken for that of the next report
        if (error.Number() == Error::ReceiveTimeout) {
            throw;
        }
    }
    ThrowDicomErrorText("Nevent report interrupted as asociation closed by SCU");
}

DimseMessage CAssociationSocketIn::AwaitEventResponse() {
    for (;;) {
        if (std::optional<DimseMessage> response = TakeEventResponse()) {
            return std::move(*response);
        }
        ReadArrival(true);
    }
}

std::optional<DimseMessage> CAssociationSocketIn::TakeEventResponse() {
    std::unique_lock lock(turn_);
    if (!turn_.WaitFor(Channel().Timeout(), [this] { return !isReading_; })) {
        lock.unlock();
        ThrowDicomError(Error::ReceiveTimeout);
    }
    // Each message is looked at as it arrives, so only the newest can be the response.
    if (arrived_.empty() || !arrived_.back() ||
        !(arrived_.back()->IsResponse() || arrived_.size() > MostKeptRequests)) {
        return std::nullopt;
    }
    std::optional<DimseMessage> response = std::move(arrived_.back());
    arrived_.pop_back();
    return response;
}

}  // namespace halvane
