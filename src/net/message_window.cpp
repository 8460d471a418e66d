#include "net/message_window.h"

#include <utility>

#include "frame/error.h"
#include "frame/log.h"
#include "platform/hidden_window.h"
#include "platform/monitor.h"

namespace halvane {
namespace {

constexpr UINT WakeMessage = WM_USER + 0xD3;

/// While the thread's message queue is full, each try waits one step longer than the one before.
constexpr DWORD PostTries = 10;
constexpr DWORD PostPauseStepMs = 10;

bool RunLoggingErrors(const CMessageWindow::Task& task) {
    try {
        task();
        return true;
    } catch (...) {
        LogWrite(NoAssociation, LogLevel::Errors, CurrentDicomError().what());
        return false;
    }
}

}  // namespace

/// Whether a task has run, for the thread that waits for it.
class CMessageWindow::Outcome {
public:
    void Set(bool hasRun) {
        const std::scoped_lock lock(monitor_);
        hasRun_ = hasRun;
        monitor_.NotifyAll();
    }

    bool Wait() {
        const std::scoped_lock lock(monitor_);
        monitor_.Wait([this] { return hasRun_.has_value(); });
        return *hasRun_;
    }

private:
    Monitor monitor_;
    std::optional<bool> hasRun_;
};

// Top-level, for the broadcasts.
CMessageWindow::CMessageWindow(DispatchObject& owner, BroadcastHandler onBroadcast)
    : onBroadcast_(std::move(onBroadcast)),
      owner_(&owner),
      window_(CreateHiddenWindow(L"Halvane Notification Sink", nullptr, &WindowProcedure, this)) {
    if (!window_) {
        ThrowDicomError(Error::NotifyWindowCreation);
    }
    // The window has a reference of its own until it is destroyed, which the procedure adopts at WM_NCDESTROY.
    static_cast<void>(SmartPtr(this).Detach());
}

bool CMessageWindow::Post(Task task) {
    return Enqueue({std::move(task), nullptr});
}

bool CMessageWindow::Send(Task task) {
    if (GetCurrentThreadId() == thread_) {
        const CDispPtr<DispatchObject> owner = HoldOwner();
        return owner && RunLoggingErrors(task);
    }
    const auto outcome = std::make_shared<Outcome>();
    return Enqueue({std::move(task), outcome}) && outcome->Wait();
}

void CMessageWindow::Close() {
    if (!IsOpen()) {
        return;
    }
    DropTasks();
    if (GetCurrentThreadId() == thread_) {
        DestroyWindow(window_);
    } else {
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

bool CMessageWindow::IsOpen() const {
    const std::scoped_lock lock(lock_);
    return owner_ != nullptr;
}

LRESULT CALLBACK CMessageWindow::WindowProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    // A task may end with the owner's last release, which closes the window.
    const SmartPtr self(reinterpret_cast<CMessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    if (message == WakeMessage) {
        Guarded([&] { self->OnWake(); });
        return 0;
    }
    if (message == WM_DISPLAYCHANGE || message == WM_PALETTECHANGED) {
        Guarded([&] { self->ForwardBroadcast(message, first); });
        return TRUE;
    }
    if (message == WM_CLOSE && self->IsOpen()) {
        return 0;  // meant for the host's own windows
    }
    if (message == WM_NCDESTROY) {
        const auto windowsReference = SmartPtr<CMessageWindow>::Adopt(self.Get());
        Guarded([&] { self->DropTasks(); });
    }
    return DefWindowProcW(window, message, first, second);
}

bool CMessageWindow::Enqueue(Entry entry) {
    for (DWORD tries = 0; tries < PostTries; ++tries) {
        if (tries > 0) {
            Sleep(tries * PostPauseStepMs);
        }
        const std::scoped_lock lock(lock_);
        if (!owner_) {
            return false;
        }
        if (Wake()) {
            queue_.push_back(std::move(entry));
            return true;
        }
    }
    return false;
}

bool CMessageWindow::Wake() {
    isWaking_ = isWaking_ || PostMessageW(window_, WakeMessage, 0, 0);
    return isWaking_;
}

void CMessageWindow::OnWake() {
    // Without an owner, Close is under way and answers for the queue.
    const CDispPtr<DispatchObject> owner = HoldOwner();
    if (!owner) {
        return;
    }
    for (bool isDone = false; !isDone;) {
        if (const std::optional<Entry> entry = TakeNext()) {
            const bool hasRun = RunLoggingErrors(entry->task);
            if (entry->outcome) {
                entry->outcome->Set(hasRun);
            }
        }
        // One task for each message leaves the host its turn, unless no message can be posted for the next.
        const std::scoped_lock lock(lock_);
        isDone = queue_.empty() || Wake();
    }
}

void CMessageWindow::ForwardBroadcast(UINT message, WPARAM first) const {
    if (const CDispPtr<DispatchObject> owner = HoldOwner(); owner && onBroadcast_) {
        onBroadcast_(message, first);
    }
}

std::optional<CMessageWindow::Entry> CMessageWindow::TakeNext() {
    const std::scoped_lock lock(lock_);
    isWaking_ = false;
    if (queue_.empty()) {
        return std::nullopt;
    }
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    if (!queue_.empty()) {
        Wake();  // now, because this task may run a message loop in which it waits for the next
    }
    return entry;
}

void CMessageWindow::DropTasks() {
    std::deque<Entry> dropped;  // what a task holds is released without the lock
    const std::scoped_lock lock(lock_);
    owner_ = nullptr;
    dropped.swap(queue_);
    for (const Entry& entry : dropped) {
        if (entry.outcome) {
            entry.outcome->Set(false);
        }
    }
}

CDispPtr<DispatchObject> CMessageWindow::HoldOwner() const {
    const std::scoped_lock lock(lock_);
    return owner_ && owner_->TryAddRef() ? CDispPtr<DispatchObject>::Adopt(owner_) : nullptr;
}

}  // namespace halvane
