#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "frame/worker_thread.h"
#include "net/association.h"
#include "platform/critical_section.h"
#include "platform/handle.h"

namespace halvane {

/// Incoming connections from their acceptance until their A-ASSOCIATE-RQ has come: the ARTIM timer of PS3.8 9.1.2.
/// One thread serves them all, so that a connection which keeps silent holds no thread of its own. A connection whose
/// request has not come by its deadline is closed, with no A-ABORT (PS3.8 9.2, action AA-2).
class WaitingRoom {
public:
    /// Called on the room's thread. `arrived` once bytes or the end have come, with the socket no longer watched; from
    /// then on, the connection is the caller's to read. `expired`, after the close, only for one that never arrived.
    struct Calls {
        std::function<void()> arrived;
        std::function<void()> expired;
    };

    WaitingRoom();
    /// Closes.
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    /// Starts the room's thread, unless it has one, or raises Error::ThreadCreation.
    void Open();
    /// After Open.
    void Enter(SmartPtr<CAssociationSocketIn> association, Calls calls);
    /// Once the request has come, or the association has ended. Safe to repeat.
    void Leave(const CAssociationSocketIn& association);
    /// Ends the room's thread, with no more calls. The connections are left as they are.
    void Close();

private:
    struct Guest {
        SmartPtr<CAssociationSocketIn> association;
        Calls calls;
        bool isWatched = false;
        bool hasArrived = false;
    };
    using Call = std::function<void()>;

    void Watch();
    /// Watches those that have entered, and tells how long to wait for the first deadline; none once closing.
    std::optional<DWORD> NextWait();
    /// The calls to make, once the lock has been given back, for those that leave. The two below run under the lock.
    std::vector<Call> TakeLeavers(bool mayHaveArrivals);
    std::vector<Call> TakeArrivals();
    std::vector<Call> TakeExpired();

    /// Set by Enter and Close.
    const KernelHandle changed_;
    /// Set by the watched sockets.
    const KernelHandle arrivals_;

    CriticalSection lock_;
    std::vector<Guest> guests_;
    bool isClosing_ = false;
    std::optional<WorkerThread> thread_;
};

}  // namespace halvane
