#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "net/provider_link.h"
#include "platform/monitor.h"

namespace halvane {

class ConnectionState;

/// One thing that a host has asked a connection to do.
struct Operation {
    Action action;
    /// Owns the arguments, since it may run after the host's call has returned.
    std::function<void(ConnectionState&)> body;
    /// It records responses, in place of those of the operation before.
    bool hasResponses = false;
    /// It uses no association, so it needs none and its failure harms none.
    bool isLocal = false;
    /// A local operation that calls objects of the host's, which only the host's thread may call: it runs on the
    /// caller's thread in every mode, and outside Sync it still ends with ActionComplete.
    bool callsHost = false;
};

/// The place of a connection's one operation. It is busy from the moment that an operation is posted to the serving
/// thread, or claimed by a caller that will run it itself, until that has finished.
class OperationSlot {
public:
    void Open();
    bool IsOpen() const;
    /// False, changing nothing, when the slot is busy or closed already.
    bool CloseIfIdle();

    /// False when the slot is closed.
    bool Post(Operation operation);
    /// Returns at once when the slot closes.
    std::optional<Operation> Take(std::chrono::milliseconds limit);

    /// False when the slot is busy or, unless `evenIfClosed`, closed.
    bool TryClaim(bool evenIfClosed);
    /// Ends what was taken or claimed.
    void Finish(bool close);

    /// A worker attends to its association between operations, which leaves the slot idle. False when it is busy.
    bool BeginAttending();
    void EndAttending();
    /// For a caller that has claimed the slot. False when the limit passes first.
    bool WaitUntilUnattended(std::chrono::milliseconds limit) const;

    /// Whether the calling thread is inside the operation, for which it must therefore not wait.
    bool IsRunningHere() const;
    void WaitUntilIdle() const;
    bool WaitUntilIdle(std::chrono::milliseconds limit) const;

private:
    bool IsBusy() const { return posted_ || runningThread_; }

    mutable Monitor monitor_;
    bool isOpen_ = false;
    bool isAttending_ = false;
    std::optional<Operation> posted_;
    std::optional<DWORD> runningThread_;
};

}  // namespace halvane
