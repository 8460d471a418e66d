#include "frame/host_value.h"

#include <map>
#include <utility>
#include <vector>

#include "com/dispatch_exception.h"
#include "com/module_lock.h"
#include "frame/error.h"
#include "frame/log.h"
#include "platform/critical_section.h"
#include "platform/hidden_window.h"

namespace halvane {
namespace {

/// The window is a message-only one of the module's own, so no other program sends it this.
constexpr UINT ReturnMessage = WM_APP;

bool HoldsObjects(const VARIANT& value) {
    switch (value.vt & VT_TYPEMASK) {
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_VARIANT:  // in an array, or behind a reference
        case VT_RECORD:
            return true;
        default:
            return false;
    }
}

}  // namespace

/// A thread that has given the module values with objects in them, while any of them lives. Values come back to it
/// through a hidden window of its own, which it destroys when the last of them has been released.
class HostValue::Home : public std::enable_shared_from_this<Home> {
public:
    /// The calling thread's, made if need be.
    static std::shared_ptr<Home> OfThisThread();

    Home();
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    bool IsCurrent() const { return GetCurrentThreadId() == thread_; }

    /// On the home thread.
    void Adopt() { ++values_; }
    /// On the home thread: releases the value, and closes the home after the last.
    void Dispose(std::unique_ptr<Held> held);
    /// From any other thread. A value that cannot be handed back, because its thread has ended, is left unreleased:
    /// its objects' apartment has gone with the thread.
    void Return(std::unique_ptr<Held> held);

private:
    struct Registry {
        CriticalSection lock;
        std::map<DWORD, std::shared_ptr<Home>> homes;
    };

    static Registry& Homes();
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM first, LPARAM second);

    bool IsAlive() const;
    void TakeBack();
    void Close();

    ModuleLock moduleLock_;
    const DWORD thread_ = GetCurrentThreadId();
    HWND window_;
    /// Touched on the home thread alone.
    long values_ = 0;

    CriticalSection lock_;
    std::vector<std::unique_ptr<Held>> returned_;
};

class HostValue::Held {
public:
    Held(Variant heldValue, std::shared_ptr<Home> itsHome) : value(std::move(heldValue)), home(std::move(itsHome)) {}

    /// The deleter of the pointer that the copies share.
    static void Release(Held* held) {
        std::unique_ptr<Held> owned(held);
        if (!owned->home) {
            return;
        }
        // A copy of the pointer, because the value takes its own with it.
        const std::shared_ptr<Home> home = owned->home;
        if (home->IsCurrent()) {
            home->Dispose(std::move(owned));
        } else {
            home->Return(std::move(owned));
        }
    }

    bool IsReachable() const { return !home || home->IsCurrent(); }

    Variant value;
    /// Null for a value without objects, which any thread may release.
    const std::shared_ptr<Home> home;
};

HostValue::HostValue(Variant value) {
    std::shared_ptr<Home> home = HoldsObjects(value) ? Home::OfThisThread() : nullptr;
    auto held = std::make_unique<Held>(std::move(value), home);
    if (home) {
        home->Adopt();
    }
    // From here on the deleter answers for the value, even when the shared pointer cannot be made.
    held_ = std::shared_ptr<Held>(held.release(), &Held::Release);
}

Variant HostValue::Get() const {
    return held_ && held_->IsReachable() ? held_->value : Variant();
}

IUnknown* HostValue::Object() const {
    return held_ && held_->IsReachable() ? held_->value.Object() : nullptr;
}

HostValue::Home::Registry& HostValue::Home::Homes() {
    // Never destroyed: a home that outlives the module's unloading is one whose thread ended with values unreleased.
    static Registry& registry = *new Registry;
    return registry;
}

std::shared_ptr<HostValue::Home> HostValue::Home::OfThisThread() {
    Registry& registry = Homes();
    const std::scoped_lock lock(registry.lock);
    std::shared_ptr<Home>& home = registry.homes[GetCurrentThreadId()];
    // A thread that ended took its window with it, and its number may since have been given to this one.
    if (!home || !home->IsAlive()) {
        home = std::make_shared<Home>();
    }
    return home;
}

HostValue::Home::Home() : window_(CreateHiddenWindow(L"Halvane Host Values", HWND_MESSAGE, &WindowProcedure, this)) {
    if (!window_) {
        ThrowDicomError(Error::NotifyWindowCreation);
    }
}

bool HostValue::Home::IsAlive() const {
    DWORD process = 0;
    return IsWindow(window_) && GetWindowThreadProcessId(window_, &process) == thread_ &&
           process == GetCurrentProcessId();
}

void HostValue::Home::Dispose(std::unique_ptr<Held> held) {
    // Releasing may run the host's code, which may give the module new values; those keep the home open.
    held.reset();
    if (--values_ == 0) {
        Close();
    }
}

void HostValue::Home::Return(std::unique_ptr<Held> held) {
    const std::scoped_lock lock(lock_);
    // One message at a time wakes the thread: the values wait here, where none can be lost with a message.
    if (!returned_.empty() || PostMessageW(window_, ReturnMessage, 0, 0)) {
        returned_.push_back(std::move(held));
        return;
    }
    static_cast<void>(held->value.Detach());
    LogPrintf(NoAssociation, LogLevel::Errors,
              "An object of the host's could not be handed back to thread %x, and is left unreleased", thread_);
}

void HostValue::Home::TakeBack() {
    std::vector<std::unique_ptr<Held>> values;
    {
        const std::scoped_lock lock(lock_);
        values.swap(returned_);
    }
    for (std::unique_ptr<Held>& held : values) {
        Dispose(std::move(held));
    }
}

void HostValue::Home::Close() {
    Registry& registry = Homes();
    {
        const std::scoped_lock lock(registry.lock);
        if (const auto found = registry.homes.find(thread_);
            found != registry.homes.end() && found->second.get() == this) {
            // The registry's reference is not the last while this runs: the caller's value held one.
            registry.homes.erase(found);
        }
    }
    DestroyWindow(window_);
}

LRESULT CALLBACK HostValue::Home::WindowProcedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == ReturnMessage) {
        auto* home = reinterpret_cast<Home*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The last value to go may close the home, and so take the last reference to it.
        const std::shared_ptr<Home> held = home->shared_from_this();
        Guarded([&] { home->TakeBack(); });
        return 0;
    }
    return DefWindowProcW(window, message, first, second);
}

}  // namespace halvane
