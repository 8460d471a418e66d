#include "net/move_destination.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "frame/log.h"
#include "frame/settings.h"
#include "net/acceptor.h"

namespace halvane {
namespace {

/// The link of a provider that has no host to tell.
class HostlessLink final : public ProviderLink {
public:
    bool IsOpen() const override { return true; }
    long DefaultStatus() const override { return status::Success; }

    void InfoMessage(InfoType type, int association, const std::string& text) override {
        LogAssocText(association, Direction::In, InfoTypeToLogLevel(type), text);
    }
    void SendActionComplete(DicomConnection&, const Action&, const std::string&) override {}
    void SendActionUpdate(DicomConnection&, const Action&, const ActionProgress&) override {}
    void PostEventReport(DicomConnection&, const DimseMessage&) override {}
    std::uint16_t SendEventReport(DicomConnection&, const DimseMessage&) override { return status::Success; }
};

/// Answers what comes in at the destination's ports, and hands the images to the moves that wait for them.
class CMoveProvider final : public RequestHandler {
public:
    void Add(const PendingMove& move) {
        const std::scoped_lock lock(lock_);
        pending_.push_back(&move);
    }

    void Remove(const PendingMove& move) {
        const std::scoped_lock lock(lock_);
        pending_.remove(&move);
    }

    bool AssociationRequest(DicomConnection&, CAssociationSocketIn&) override { return true; }
    void AssociationClose(DicomConnection&) override {}

    void ProcessRequest(DicomConnection&, CAssociationSocketIn& association, const DimseMessage& request) override {
        if (request.Field() != CommandField::CCancelRequest) {
            association.Send(BuildResponseCommand(request, Serve(request, association.Number())));
        }
    }

private:
    std::uint16_t Serve(const DimseMessage& request, int association) {
        switch (request.Field()) {
            case CommandField::CEchoRequest:
            case CommandField::NEventReportRequest:
                return status::Success;
            case CommandField::CStoreRequest:
                if (request.dataSet && Deliver(request)) {
                    return status::Success;
                }
                LogAssocText(association, Direction::In, LogLevel::Errors, "Image refused - no retrieval takes it");
                return status::OutOfResources;
            default:
                return status::UnableToProcess;
        }
    }

    /// Whether any move took the image. One that doesn't say which request caused it goes to them all.
    bool Deliver(const DimseMessage& request) {
        const std::uint16_t originator = request.command->GetUS(tag::MoveOriginatorMessageID);
        const bool forAll = originator == 0 || GetRegFlag("IgnoreMessageID", false);
        const CDispPtr<DicomImage> image = DicomImage::FromReceived(request.dataSet);

        bool taken = false;
        const std::scoped_lock lock(lock_);
        for (const PendingMove* move : pending_) {
            if (forAll || move->MessageID() == originator) {
                move->Images()->AddImage(image);
                taken = true;
            }
        }
        return taken;
    }

    CriticalSection lock_;
    std::list<const PendingMove*> pending_;
};

/// The destination's ports, each open for as long as a move uses it. It outlives the moves, because a peer may release
/// its association only after the final C-MOVE response.
class CMovePort {
public:
    CMoveProvider& Provider() { return provider_; }

    bool StartListening(std::uint16_t port) {
        LogWrite(NoAssociation, LogLevel::Details, "Move Start to Listen Request");
        int& users = users_[port];
        if (users == 0 && !acceptor_.Listen(port)) {
            LogPrintf(NoAssociation, LogLevel::Errors, ErrorMessage(Error::ListenFailed), port);
            return false;
        }
        ++users;
        return true;
    }

    void StopListening(std::uint16_t port) {
        LogWrite(NoAssociation, LogLevel::Details, "Move Stop Listening Request");
        if (--users_[port] == 0) {
            acceptor_.StopListening(port);
        }
    }

private:
    CMoveProvider provider_;
    Acceptor acceptor_{provider_, Make<HostlessLink>()};
    std::map<std::uint16_t, int> users_;
};

/// Guards `movePort` and its ports.
CriticalSection moveLock;

/// Owned, but by no static object: a process that ends without the module's shutdown must not wait for threads.
CMovePort* movePort = nullptr;

}  // namespace

PendingMove::PendingMove(std::uint16_t port, std::uint16_t messageId) : port_(port), messageId_(messageId) {
    const std::scoped_lock lock(moveLock);
    if (!movePort) {
        movePort = std::make_unique<CMovePort>().release();
    }
    movePort->Provider().Add(*this);
    try {
        listening_ = movePort->StartListening(port_);
    } catch (...) {
        movePort->Provider().Remove(*this);
        throw;
    }
}

PendingMove::~PendingMove() {
    const std::scoped_lock lock(moveLock);
    movePort->Provider().Remove(*this);
    if (listening_) {
        movePort->StopListening(port_);
    }
}

void CloseMoveDestination() {
    const std::scoped_lock lock(moveLock);
    const std::unique_ptr<CMovePort> closing(std::exchange(movePort, nullptr));
}

}  // namespace halvane
