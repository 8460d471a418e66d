#pragma once

#include <chrono>
#include <mutex>

#include "platform/win32.h"

namespace halvane {

/// A lock, taken with `std::scoped_lock` and not re-entrant, whose holder can wait for the state that it guards to
/// change. It uses no kernel object, and a wait handles no messages.
class Monitor {
public:
    Monitor() = default;
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

    void NotifyAll() { WakeAllConditionVariable(&changed_); }

    template <class Predicate>
    void Wait(Predicate isDone) {
        while (!isDone()) {
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        }
    }

    /// False when `limit` has passed without a notice.
    template <class Predicate>
    bool WaitFor(std::chrono::milliseconds limit, Predicate isDone) {
        while (!isDone() && SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(limit.count()), 0)) {
        }
        return isDone();
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};

}  // namespace halvane
