#pragma once

#include <mutex>

#include "platform/win32.h"

namespace halvane {

/// A re-entrant lock, taken with `std::scoped_lock`.
class CriticalSection {
public:
    // Every data set has one, so the heap block with debugging information is worth saving.
    CriticalSection() { InitializeCriticalSectionEx(&section_, 0, RTL_CRITICAL_SECTION_FLAG_NO_DEBUG_INFO); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

}  // namespace halvane
