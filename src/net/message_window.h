#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "com/dispatch_object.h"
#include "com/module_lock.h"
#include "frame/reference_count.h"
#include "platform/critical_section.h"

namespace halvane {

/// A hidden window through which any thread has tasks run, in order, on the thread that made it. The tasks wait in a
/// queue and the window's messages only wake it, so no pointer is lost with a message or can be forged in one, and a
/// host that is busy finds one message waiting, not thousands.
class CMessageWindow final : public CReferenceCount {
public:
    using Task = std::function<void()>;
    /// For WM_DISPLAYCHANGE and WM_PALETTECHANGED, which the system sends to top-level windows alone.
    using BroadcastHandler = std::function<void(UINT message, WPARAM first)>;

    /// The owner is kept alive while a task runs, and calls Close before it goes. Raises Error::NotifyWindowCreation.
    explicit CMessageWindow(DispatchObject& owner, BroadcastHandler onBroadcast = nullptr);

    /// Returns at once; false when the task cannot be queued.
    bool Post(Task task);
    /// Waits for the task, or runs it there and then on the window's own thread. False when it has not run, or raised.
    bool Send(Task task);

    /// Drops the tasks that wait, which frees their senders, and destroys the window.
    void Close();
    bool IsOpen() const;

private:
    class Outcome;

    struct Entry {
        Task task;
        /// Null when nobody waits.
        std::shared_ptr<Outcome> outcome;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM first, LPARAM second);

    bool Enqueue(Entry entry);
    /// Sees to it that a message is on its way. The caller holds the lock.
    bool Wake();
    void OnWake();
    void ForwardBroadcast(UINT message, WPARAM first) const;
    std::optional<Entry> TakeNext();
    void DropTasks();
    /// Null once the owner has begun to go.
    CDispPtr<DispatchObject> HoldOwner() const;

    ModuleLock moduleLock_;
    const DWORD thread_ = GetCurrentThreadId();
    const BroadcastHandler onBroadcast_;

    mutable CriticalSection lock_;
    /// Null once closed.
    DispatchObject* owner_;
    HWND window_;
    std::deque<Entry> queue_;
    bool isWaking_ = false;
};

}  // namespace halvane
