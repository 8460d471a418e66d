#pragma once

#include "platform/handle.h"

namespace halvane {

/// The system's call that gives a thread its number. Tests put in its place a stand-in that gives a new thread the
/// number of one that has ended, as Windows may.
struct ThreadCalls {
    decltype(&GetCurrentThreadId) currentThreadId;
};

/// Windows' own.
const ThreadCalls& SystemThreadCalls();

/// The thread that made it, known by a handle of its own as well as by its number. A number names one thread only
/// until that thread ends; Windows may then give it to another.
class ThreadIdentity {
public:
    /// Throws SystemError when the thread cannot be given a handle.
    explicit ThreadIdentity(const ThreadCalls& calls = SystemThreadCalls());

    DWORD Number() const { return number_; }
    bool HasEnded() const;
    /// Whether the calling thread is this one.
    bool IsCurrent() const;

private:
    const ThreadCalls* calls_;
    DWORD number_;
    KernelHandle handle_;
};

}  // namespace halvane
