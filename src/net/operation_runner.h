#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "frame/worker_thread.h"
#include "net/connection_state.h"
#include "net/operation_slot.h"

namespace halvane {

enum class hvConnectionMode : short {
    /// As Async, but a call that would have to wait raises Error::OverlappingMethods.
    NoSync = 0,
    /// An operation runs on the serving thread, and the next call waits for its end.
    Async = 1,
    /// An operation runs on the caller's thread, and fires no events.
    Sync = 2,
};

const EnumDescription& Describe(hvConnectionMode);

/// Runs a connection's operations, one at a time, on the thread that its mode names. The serving thread of an outgoing
/// connection is a worker of its own; that of an incoming one is the association's, while it is inside Serve. Either
/// holds one reference on the connection, and takes it that the host has let go when no other is left.
class OperationRunner {
public:
    OperationRunner(DicomConnection& connection, ConnectionState& state);

    // For the host

    hvConnectionMode Mode() const { return mode_; }
    /// Raises Error::ConnectionModeFixed.
    void SetMode(hvConnectionMode mode);
    void FixMode() { isModeFixed_ = true; }

    bool IsReady() const;
    /// Until the running operation has ended, or raises Error::OverlappingMethods.
    void Wait() const;
    /// After a Wait. Raises Error::ConnectionClosed when nothing would run the operation.
    void Start(Operation operation);
    /// The same, but for an operation that has nothing to do once the connection has closed: false instead of the
    /// error.
    bool TryStart(Operation operation);
    /// Start, but on the caller's thread in every mode, and on an incoming association also between its requests.
    void RunNow(Operation operation);

    void Abort(AbortPDU abort);
    bool WasAborted() const { return wasAborted_; }
    void CheckForEvents();

    std::string LastAction() const;
    std::string LastError() const;

    /// See DicomConnection::Serve.
    void Serve(const std::function<bool()>& announce);

private:
    struct Failure {
        std::exception_ptr exception;
        std::string text;
    };

    bool RunHere(Operation operation);
    /// Runs it here as the serving thread would.
    bool RunAsServed(Operation operation);
    /// After a claim of the slot. Raises what the operation raises.
    void RunClaimed(Operation operation, bool firesEvents);
    bool HandOver(Operation operation);
    /// Gives up the operation's arguments when it has ended.
    std::optional<Failure> Run(Operation& operation, bool firesEvents);
    void RunServed(Operation operation);
    /// Runs a step on the caller's thread, provided that no other thread is driving the associations or is about to.
    void RunIfIdle(const std::function<void()>& step);

    void RunWorker();
    bool ShouldWorkerEnd();
    /// Ends a request that will get no answer from the host.
    void WatchRequest();
    std::uint16_t AutomaticStatus() const;
    std::uint16_t RefusalStatus() const;
    bool HasHostLetGo() const;
    void SetLastAction(std::string name);

    DicomConnection& connection_;
    ConnectionState& state_;
    OperationSlot slot_;
    std::atomic<hvConnectionMode> mode_;
    std::atomic<bool> isModeFixed_;
    std::atomic<bool> wasAborted_ = false;
    /// One of the operations for the request being served has failed.
    std::atomic<bool> hasFailed_ = false;

    mutable CriticalSection lock_;
    std::string lastAction_ = "None";
    std::string lastError_;

    std::optional<WorkerThread> worker_;
};

}  // namespace halvane
