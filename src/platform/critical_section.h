#pragma once

#include <atomic>
#include <mutex>

#include "platform/win32.h"

namespace halvane {

/// A re-entrant lock, taken with `std::scoped_lock`. Every sequence and item has one, so it is built on a slim lock,
/// which costs nothing to make or destroy; deleting a CRITICAL_SECTION is a call to the server under Wine.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() {
        const DWORD self = GetCurrentThreadId();
        if (owner_.load(std::memory_order_relaxed) != self) {
            AcquireSRWLockExclusive(&lock_);
            owner_.store(self, std::memory_order_relaxed);
        }
        ++depth_;
    }

    void unlock() {
        if (--depth_ == 0) {
            owner_.store(NoThread, std::memory_order_relaxed);
            ReleaseSRWLockExclusive(&lock_);
        }
    }

private:
    static constexpr DWORD NoThread = 0;

    SRWLOCK lock_ = SRWLOCK_INIT;
    std::atomic<DWORD> owner_ = NoThread;
    unsigned depth_ = 0;
};

}  // namespace halvane
