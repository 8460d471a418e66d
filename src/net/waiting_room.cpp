/*
 * One thread sleeps on two events and hands each waiting connection on, either when its socket has
 * something to read or when its deadline passes. Watch alternates between NextWait, which starts
 * watching newcomers and works out the sleep, and TakeLeavers, which gathers callbacks under the
 * lock so that they run after its release. Enter, Leave and Close share the guest list and the
 * closing flag with that thread, and Enter and Close also wake it.
 */
#include "net/waiting_room.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <utility>

#include "frame/error.h"
#include "frame/log.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

/// Its thread does little more than wait.
constexpr std::size_t StackReserve = 64 << 10;

// Auto-reset and initially unset: a wait consumes the signal, and several sets before that wait
// collapse into one wake-up.
KernelHandle NewEvent() {
    KernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event) {
        ThrowLastError();
    }
    return event;
}

void MakeCalls(const std::vector<std::function<void()>>& calls) {
    for (const std::function<void()>& call : calls) {
        try {
            call();
        } catch (...) {
            // Costs that connection, not the others.
            LogWrite(NoAssociation, LogLevel::Errors, CurrentDicomError().what());
        }
    }
}

}  // namespace

WaitingRoom::WaitingRoom() : changed_(NewEvent()), arrivals_(NewEvent()) {}

WaitingRoom::~WaitingRoom() {
    Close();
}

void WaitingRoom::Open() {
    const std::scoped_lock lock(lock_);
    if (!thread_) {
        thread_.emplace([this] { Watch(); }, WorkerThread::Options{.stackReserve = StackReserve});
    }
}

void WaitingRoom::Enter(SmartPtr<CAssociationSocketIn> association, Calls calls) {
    const std::scoped_lock lock(lock_);
    guests_.push_back({std::move(association), std::move(calls)});
    // The sleep in progress was worked out without this guest's deadline, and its socket is not
    // watched until NextWait runs again.
    SetEvent(changed_.get());
}

// A callback that TakeLeavers has already moved out still runs after this returns.
void WaitingRoom::Leave(const CAssociationSocketIn& association) {
    const std::scoped_lock lock(lock_);
    std::erase_if(guests_, [&](const Guest& guest) { return guest.association.Get() == &association; });
}

void WaitingRoom::Close() {
    {
        const std::scoped_lock lock(lock_);
        isClosing_ = true;
        SetEvent(changed_.get());
    }
    // Joined outside the lock, because the thread needs the lock in NextWait to see isClosing_ and
    // finish.
    if (thread_) {
        thread_->Join();
    }
}

void WaitingRoom::Watch() {
    const HANDLE events[] = {changed_.get(), arrivals_.get()};
    while (const std::optional<DWORD> wait = NextWait()) {
        // Index 1 is arrivals_. If both events are set, the lower index is reported and arrivals_
        // stays set for the next round.
        const DWORD woken = WaitForMultipleObjects(std::size(events), events, FALSE, *wait);
        MakeCalls(TakeLeavers(woken == WAIT_OBJECT_0 + 1));
    }
}

std::optional<DWORD> WaitingRoom::NextWait() {
    const std::scoped_lock lock(lock_);
    for (Guest& guest : guests_) {
        if (isClosing_ && guest.isWatched) {
            guest.association->Socket().Unwatch();
        } else if (!isClosing_ && !std::exchange(guest.isWatched, true)) {
            guest.association->Socket().Watch(arrivals_.get());
        }
    }
    if (isClosing_) {
        return std::nullopt;
    }
    const auto first =
        std::ranges::min_element(guests_, {}, [](const Guest& guest) { return guest.association->RequestDeadline(); });
    if (first == guests_.end()) {
        return INFINITE;
    }
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a run of empty waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first->association->RequestDeadline() -
                                                                   std::chrono::steady_clock::now());
    // A deadline already past gives 0, and a very distant one stays below INFINITE, which would
    // mean no timeout.
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INFINITE - 1));
}

std::vector<WaitingRoom::Call> WaitingRoom::TakeLeavers(bool mayHaveArrivals) {
    const std::scoped_lock lock(lock_);
    // Arrivals go first: a guest whose bytes and deadline come together gets `arrived`, and
    // TakeExpired then drops it without calling `expired` too.
    std::vector<Call> calls = mayHaveArrivals ? TakeArrivals() : std::vector<Call>();
    std::ranges::move(TakeExpired(), std::back_inserter(calls));
    return calls;
}

std::vector<WaitingRoom::Call> WaitingRoom::TakeArrivals() {
    std::vector<Call> calls;
    for (Guest& guest : guests_) {
        if (guest.isWatched && !guest.hasArrived && guest.association->Socket().HasArrivals()) {
            guest.association->Socket().Unwatch();
            guest.hasArrived = true;
            calls.push_back(std::move(guest.calls.arrived));
        }
    }
    return calls;
}

std::vector<WaitingRoom::Call> WaitingRoom::TakeExpired() {
    std::vector<Call> calls;
    const auto now = std::chrono::steady_clock::now();
    for (auto guest = guests_.begin(); guest != guests_.end();) {
        if (guest->association->RequestDeadline() > now) {
            ++guest;
            continue;
        }
        guest->association->Expire();
        if (!guest->hasArrived) {
            calls.push_back(std::move(guest->calls.expired));
        }
        guest = guests_.erase(guest);
    }
    return calls;
}

}  // namespace halvane
