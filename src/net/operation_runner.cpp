#include "net/operation_runner.h"

#include <utility>

#include "frame/debug_pause.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "net/operations.h"
#include "net/thread_trace.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

using namespace std::chrono_literals;

/// How often an idle worker looks for an event report, an abort and a host that has let go.
constexpr auto WorkerPollInterval = 100ms;
/// Shorter, since a sender waits this long for each image whose status the host leaves to the default.
constexpr auto RequestPollInterval = 10ms;
/// An operation that ends within this time counts as ended.
constexpr auto ReadyGrace = 1ms;
/// A worker that attends to its association for longer than this may be waiting for the host itself.
constexpr auto AttendingGrace = 1s;

/// For a thread with nothing else to do. A failure has been logged, and has ended the association if it harmed it.
void AttendTo(CAssociationSocketOut& association) {
    try {
        if (association.IsAbortRequested()) {
            association.SendAbort();
        } else if (!association.HasEnded()) {
            association.AnswerWaitingEventReport();
        }
    } catch (const DCM_Exception&) {
    }
}

}  // namespace

const EnumDescription& Describe(hvConnectionMode) {
    using enum hvConnectionMode;
    static const EnumDescription description{"hvConnectionMode",
                                             {{"hvNoSync", NoSync}, {"hvAsync", Async}, {"hvSync", Sync}}};
    return description;
}

OperationRunner::OperationRunner(DicomConnection& connection, ConnectionState& state)
    : connection_(connection),
      state_(state),
      mode_(state.Owner() ? hvConnectionMode::Async : hvConnectionMode::Sync),
      isModeFixed_(!state.Owner()) {
    if (!state.Incoming()) {
        slot_.Open();
    }
}

void OperationRunner::SetMode(hvConnectionMode mode) {
    if (isModeFixed_) {
        ThrowDicomError(Error::ConnectionModeFixed);
    }
    mode_ = mode;
}

bool OperationRunner::IsReady() const {
    return mode_ == hvConnectionMode::Sync || slot_.WaitUntilIdle(ReadyGrace);
}

void OperationRunner::Wait() const {
    if (slot_.IsRunningHere() || (mode_ == hvConnectionMode::NoSync && !slot_.WaitUntilIdle(ReadyGrace))) {
        ThrowDicomError(Error::OverlappingMethods);
    }
    slot_.WaitUntilIdle();
}

void OperationRunner::Start(Operation operation) {
    if (!TryStart(std::move(operation))) {
        ThrowDicomError(Error::ConnectionClosed, LastError());
    }
}

bool OperationRunner::TryStart(Operation operation) {
    if (state_.HasOwnerClosed()) {
        return false;
    }
    if (mode_ == hvConnectionMode::Sync) {
        return RunHere(std::move(operation));
    }
    return operation.callsHost ? RunAsServed(std::move(operation)) : HandOver(std::move(operation));
}

void OperationRunner::RunNow(Operation operation) {
    if (state_.HasOwnerClosed() || !slot_.TryClaim(state_.Incoming() != nullptr)) {
        ThrowDicomError(Error::ConnectionClosed, LastError());
    }
    const ScopeExit finish([this] { slot_.Finish(false); });
    while (!slot_.WaitUntilUnattended(AttendingGrace)) {
        if (mode_ == hvConnectionMode::NoSync) {
            ThrowDicomError(Error::OverlappingMethods);
        }
    }
    RunClaimed(std::move(operation), mode_ != hvConnectionMode::Sync && slot_.IsOpen());
}

bool OperationRunner::RunHere(Operation operation) {
    if (!slot_.TryClaim(operation.isLocal)) {
        return false;
    }
    // Without a worker to end, an outgoing connection can be opened again after Close.
    const ScopeExit finish([this] { slot_.Finish(state_.Incoming() && state_.IsLastOperation()); });
    RunClaimed(std::move(operation), false);
    return true;
}

bool OperationRunner::RunAsServed(Operation operation) {
    if (!slot_.TryClaim(false)) {
        return false;
    }
    SetLastAction(operation.action.name);
    RunServed(std::move(operation));
    return true;
}

void OperationRunner::RunClaimed(Operation operation, bool firesEvents) {
    SetLastAction(operation.action.name);
    if (const std::optional<Failure> failure = Run(operation, firesEvents)) {
        std::rethrow_exception(failure->exception);
    }
}

bool OperationRunner::HandOver(Operation operation) {
    if (!state_.Incoming() && !worker_) {
        worker_.emplace([this, hold = CDispPtr<DicomConnection>(&connection_)] { RunWorker(); });
    }
    std::string name = operation.action.name;
    if (!slot_.Post(std::move(operation))) {
        return false;
    }
    SetLastAction(std::move(name));
    return true;
}

std::optional<OperationRunner::Failure> OperationRunner::Run(Operation& operation, bool firesEvents) {
    std::optional<Failure> failure;
    try {
        state_.BeginOperation(firesEvents ? std::optional(operation.action) : std::nullopt);
        if (firesEvents || operation.hasResponses) {
            state_.Results().ClearResponses();
        }
        std::exchange(operation.body, nullptr)(state_);
    } catch (...) {
        const DCM_Exception error = CurrentDicomError();
        failure = {std::make_exception_ptr(error), error.what()};
        hasFailed_ = true;
    }
    const std::scoped_lock lock(lock_);
    lastError_ = failure ? failure->text : std::string();
    return failure;
}

void OperationRunner::RunServed(Operation operation) {
    DebugPause("Q/RTOP");
    const std::optional<Failure> failure = Run(operation, true);
    // What failed on the incoming association leaves the host no way to finish the request: the provider answers it.
    const bool isFatal = failure && !operation.isLocal && !state_.SendsToDestination();
    const bool isLast = state_.IsLastOperation();
    if (isFatal) {
        TraceThread("In Catch");
        state_.DropOutgoing();
    } else if (failure) {
        TraceThread(state_.Incoming() && !operation.isLocal ? "In Move-saver" : "Catching Save error");
    }
    slot_.Finish(isLast || isFatal);

    if (!isLast) {
        state_.Owner()->SendActionComplete(connection_, operation.action, failure ? failure->text : std::string());
    }
    if (isFatal) {
        TraceThread("Main Handler Exception");
        std::rethrow_exception(failure->exception);
    }
    TraceThread("Bottom of Main Handler");
}

void OperationRunner::RunIfIdle(const std::function<void()>& step) {
    // A worker looks after its association by itself.
    if (!worker_ && slot_.TryClaim(false)) {
        const ScopeExit finish([this] { slot_.Finish(false); });
        step();
    }
}

void OperationRunner::Abort(AbortPDU abort) {
    wasAborted_ = true;
    if (const SmartPtr<CAssociationSocketOut> outgoing = state_.Outgoing()) {
        outgoing->RequestAbort(abort);
        RunIfIdle([&] { outgoing->SendAbort(); });
    } else if (state_.Incoming()) {
        state_.Incoming()->RequestAbort(abort);
    }
}

void OperationRunner::CheckForEvents() {
    const SmartPtr<CAssociationSocketOut> outgoing = state_.Outgoing();
    if (outgoing && !state_.Incoming()) {
        RunIfIdle([&] { AttendTo(*outgoing); });
    }
}

void OperationRunner::RunWorker() {
    TraceThread(Format("New thread - ID=%x", GetCurrentThreadId()));
    TraceThread("Top of Main Handler");
    while (slot_.IsOpen()) {
        if (std::optional<Operation> operation = slot_.Take(WorkerPollInterval)) {
            RunServed(std::move(*operation));
        } else if (ShouldWorkerEnd()) {
            slot_.CloseIfIdle();
        }
    }
    state_.CloseOutgoing();
}

bool OperationRunner::ShouldWorkerEnd() {
    if (const SmartPtr<CAssociationSocketOut> outgoing = state_.Outgoing(); outgoing && slot_.BeginAttending()) {
        const ScopeExit end([this] { slot_.EndAttending(); });
        AttendTo(*outgoing);
        if (outgoing->HasEnded()) {
            return true;
        }
    }
    return HasHostLetGo() || state_.HasOwnerClosed();
}

void OperationRunner::Serve(const std::function<bool()>& announce) {
    const ScopeExit finish([this] {
        slot_.CloseIfIdle();
        if (state_.SendsToDestination()) {
            state_.CloseOutgoing();
        }
    });
    hasFailed_ = false;
    slot_.Open();
    if (!announce() && slot_.CloseIfIdle()) {
        DoSendStatus(state_, RefusalStatus());
    }
    TraceThread("Top of Main Handler");
    while (slot_.IsOpen()) {
        if (std::optional<Operation> operation = slot_.Take(RequestPollInterval)) {
            RunServed(std::move(*operation));
        } else {
            WatchRequest();
        }
    }
}

void OperationRunner::WatchRequest() {
    CAssociationSocketIn& association = *state_.Incoming();
    // In this order: a provider that closes also lets go of the connection, for a request that its host never saw.
    const bool isAbandoned = HasHostLetGo() && !GetRegFlag("NoAutoStatus", false);
    const bool hasOwnerClosed = state_.HasOwnerClosed();
    const bool isBroken = association.IsAbortRequested() || association.HasEnded();
    if (!(isAbandoned || hasOwnerClosed || isBroken) || !slot_.CloseIfIdle()) {
        return;
    }

    if (isBroken) {
        association.SendAbort();
    } else if (hasOwnerClosed) {
        DoSendStatus(state_, RefusalStatus());
    } else {
        LogAssocText(association.Number(), Direction::In, LogLevel::Errors, "************Auto-Disconnecting - refs= 2");
        SetLastAction("AutoDisconnect");
        DoSendStatus(state_, AutomaticStatus());
    }
}

std::uint16_t OperationRunner::AutomaticStatus() const {
    const auto value = static_cast<std::uint16_t>(state_.Owner()->DefaultStatus());
    // An image that could not be saved or passed on must not be acknowledged for a host that has said nothing.
    return value == status::Success && hasFailed_ ? RefusalStatus() : value;
}

std::uint16_t OperationRunner::RefusalStatus() const {
    const IncomingRequest request = state_.ShownRequest();
    if (request.field == CommandField::CStoreRequest) {
        return status::OutOfResources;
    }
    return request.IsNormalised() ? status::ProcessingFailure : status::UnableToProcess;
}

bool OperationRunner::HasHostLetGo() const {
    connection_.AddRef();
    return connection_.Release() == 1;
}

std::string OperationRunner::LastAction() const {
    const std::scoped_lock lock(lock_);
    return lastAction_;
}

void OperationRunner::SetLastAction(std::string name) {
    const std::scoped_lock lock(lock_);
    lastAction_ = std::move(name);
}

std::string OperationRunner::LastError() const {
    const std::scoped_lock lock(lock_);
    return lastError_;
}

}  // namespace halvane
