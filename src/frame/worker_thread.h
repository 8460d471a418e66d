#pragma once

#include <cstddef>
#include <functional>

#include "platform/handle.h"

namespace halvane {

/// A thread of the module's own. Its body runs in a COM apartment, single-threaded unless told otherwise, and under a
/// FaultGuard; an exception that escapes the body is logged and ends only the thread. The module stays loaded until the
/// thread has ended.
class WorkerThread {
public:
    enum class Apartment : DWORD { SingleThreaded = COINIT_APARTMENTTHREADED, Multithreaded = COINIT_MULTITHREADED };

    /// Starts the thread, or raises Error::ThreadCreation. The body is destroyed on that thread, inside its apartment.
    struct Options {
        Apartment apartment = Apartment::SingleThreaded;
        /// 0 for the one that the host's program gives its threads.
        std::size_t stackReserve = 0;
    };

    explicit WorkerThread(std::function<void()> body) : WorkerThread(std::move(body), Options{}) {}
    WorkerThread(std::function<void()> body, Options options);
    ~WorkerThread() { Join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    /// Waits for the end without handling messages. On the thread itself it returns at once, so a body may release the
    /// object that owns its thread.
    void Join() const;
    /// Lets the thread run on by itself: nothing waits for it any more.
    void Detach() { handle_.reset(); }

    DWORD Id() const { return id_; }
    bool IsCurrent() const;

private:
    KernelHandle handle_;
    unsigned id_ = 0;
};

}  // namespace halvane
