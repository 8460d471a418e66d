#include "frame/host_value.h"

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "com/dispatch_exception.h"
#include "com/module_lock.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/worker_thread.h"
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

/// Also for a thread that is in it implicitly, having joined no apartment while the process has this one.
bool IsInMultithreadedApartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA;
}

void LeaveUnreleased(Variant& value, DWORD thread) {
    static_cast<void>(value.Detach());
    LogPrintf(NoAssociation, LogLevel::Errors,
              "An object of the host's could not be handed back to thread %x, and is left unreleased", thread);
}

}  // namespace

/// A thread that has given the module values with objects in them, while any of them lives, and until the thread's
/// apartment ends. The objects of a single-threaded apartment come back to it through a hidden window of its own, which
/// it destroys when the last of them has been released. Those of the multithreaded apartment are released in that
/// apartment by whichever thread lets go of them last, or else by a thread of the module's that joins it.
class HostValue::Home : public std::enable_shared_from_this<Home> {
public:
    /// The calling thread's, made if need be.
    static std::shared_ptr<Home> OfThisThread(const ThreadCalls& calls);

    explicit Home(const ThreadCalls& calls);
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    bool IsCurrent() const { return !ended_ && thread_.IsCurrent(); }

    /// On the home thread.
    void Adopt() { ++values_; }
    /// On the home thread: releases the value, and closes the home after the last.
    void Dispose(std::unique_ptr<Held> held);
    /// From any other thread. A value that cannot be handed back, because its thread or apartment has ended, is left
    /// unreleased: its objects have gone with the apartment.
    void Return(std::unique_ptr<Held> held);

private:
    class ApartmentWatch;

    struct Registry {
        CriticalSection lock;
        std::map<DWORD, std::shared_ptr<Home>> homes;
    };

    static Registry& Homes();
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM first, LPARAM second);

    bool HasEnded() const { return ended_ || thread_.HasEnded(); }
    void Watch();
    void TakeBack();
    void ReleaseInMultithreadedApartment(std::unique_ptr<Held> held);
    void ReleaseInPlace(Variant value);
    /// What waits to be released; once the home has been shut, nothing more comes back to it.
    std::vector<std::unique_ptr<Held>> Waiting();
    std::vector<std::unique_ptr<Held>> Shut();
    /// On the home thread, before its apartment ends.
    void End();
    /// Of a home whose thread has ended, which will never take its values back.
    void Forsake();
    void Close();

    ModuleLock moduleLock_;
    const ThreadIdentity thread_;
    const bool isMultithreaded_ = IsInMultithreadedApartment();
    /// Only in a single-threaded apartment, or in none.
    HWND window_ = nullptr;
    /// The ApartmentWatch's registration, which only the home thread can revoke.
    ULARGE_INTEGER watchCookie_{};
    bool isWatching_ = false;
    /// Counted down on other threads too, by those of the multithreaded apartment.
    std::atomic<long> values_ = 0;

    CriticalSection lock_;
    std::atomic<bool> ended_ = false;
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

/// Tells the home that its thread's apartment is about to end, which COM does in PreUninitialize while the apartment's
/// objects can still be called.
class HostValue::Home::ApartmentWatch final : public ComObject<IInitializeSpy> {
public:
    explicit ApartmentWatch(std::weak_ptr<Home> home) : home_(std::move(home)) {}

    STDMETHODIMP PreInitialize(DWORD /*apartment*/, DWORD /*initializations*/) override { return S_OK; }

    STDMETHODIMP PostInitialize(HRESULT result, DWORD /*apartment*/, DWORD /*initializations*/) override {
        return result;
    }

    STDMETHODIMP PreUninitialize(DWORD initializations) override {
        // Only the last CoUninitialize of a thread ends its apartment.
        if (initializations == 1) {
            if (const std::shared_ptr<Home> home = home_.lock()) {
                Guarded([&] { home->End(); });
            }
        }
        return S_OK;
    }

    STDMETHODIMP PostUninitialize(DWORD /*initializations*/) override { return S_OK; }

private:
    const std::weak_ptr<Home> home_;
};

HostValue::HostValue(Variant value, const ThreadCalls& calls) {
    std::shared_ptr<Home> home = HoldsObjects(value) ? Home::OfThisThread(calls) : nullptr;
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

std::shared_ptr<HostValue::Home> HostValue::Home::OfThisThread(const ThreadCalls& calls) {
    std::vector<std::shared_ptr<Home>> ended;
    std::shared_ptr<Home> home;
    {
        Registry& registry = Homes();
        const std::scoped_lock lock(registry.lock);
        std::erase_if(registry.homes, [&](const auto& entry) {
            const bool hasEnded = entry.second->thread_.HasEnded();
            if (hasEnded) {
                ended.push_back(entry.second);
            }
            return hasEnded;
        });
        std::shared_ptr<Home>& own = registry.homes[calls.currentThreadId()];
        // A number that still names another home is one that the thread of that home had before it ended.
        if (!own || !own->IsCurrent()) {
            own = std::make_shared<Home>(calls);
            own->Watch();
        }
        home = own;
    }
    // Outside the registry's lock, since a release that is under way holds the home's lock and may make a value.
    for (const std::shared_ptr<Home>& forsaken : ended) {
        forsaken->Forsake();
    }
    return home;
}

HostValue::Home::Home(const ThreadCalls& calls) : thread_(calls) {
    if (isMultithreaded_) {
        return;
    }
    window_ = CreateHiddenWindow(L"Halvane Host Values", HWND_MESSAGE, &WindowProcedure, this);
    if (!window_) {
        ThrowDicomError(Error::NotifyWindowCreation);
    }
}

void HostValue::Home::Watch() {
    // Without the watch, values still come back as long as the thread handles its messages.
    const auto watch = Make<ApartmentWatch>(weak_from_this());
    isWatching_ = SUCCEEDED(CoRegisterInitializeSpy(watch.Get(), &watchCookie_));
}

void HostValue::Home::Dispose(std::unique_ptr<Held> held) {
    // Releasing may run the host's code, which may give the module new values; those keep the home open.
    held.reset();
    if (--values_ == 0) {
        Close();
    }
}

void HostValue::Home::Return(std::unique_ptr<Held> held) {
    if (isMultithreaded_) {
        ReleaseInMultithreadedApartment(std::move(held));
        return;
    }
    const std::scoped_lock lock(lock_);
    // One message at a time wakes the thread: the values wait here, where none can be lost with a message.
    if (!HasEnded() && (!returned_.empty() || PostMessageW(window_, ReturnMessage, 0, 0))) {
        returned_.push_back(std::move(held));
        return;
    }
    LeaveUnreleased(held->value, thread_.Number());
}

void HostValue::Home::ReleaseInMultithreadedApartment(std::unique_ptr<Held> held) {
    if (IsInMultithreadedApartment()) {
        ReleaseInPlace(std::move(held->value));
        return;
    }
    // A thread of another apartment hands the value to one that joins this apartment, and so keeps it from ending
    // while the objects are released.
    const std::shared_ptr<Held> handed(std::move(held));
    try {
        WorkerThread(
            [handed] {
                const std::shared_ptr<Home> home = handed->home;
                home->ReleaseInPlace(std::move(handed->value));
            },
            WorkerThread::Options{.apartment = WorkerThread::Apartment::Multithreaded})
            .Detach();
    } catch (...) {
        // Whatever kept the thread from starting, the value is still here.
        LeaveUnreleased(handed->value, thread_.Number());
    }
}

void HostValue::Home::ReleaseInPlace(Variant value) {
    // Under the lock, so that the home thread's apartment does not end meanwhile.
    const std::scoped_lock lock(lock_);
    if (HasEnded()) {
        LeaveUnreleased(value, thread_.Number());
    } else {
        value = {};
    }
    --values_;
}

void HostValue::Home::TakeBack() {
    for (std::unique_ptr<Held>& held : Waiting()) {
        Dispose(std::move(held));
    }
}

std::vector<std::unique_ptr<HostValue::Held>> HostValue::Home::Waiting() {
    const std::scoped_lock lock(lock_);
    return std::exchange(returned_, {});
}

std::vector<std::unique_ptr<HostValue::Held>> HostValue::Home::Shut() {
    const std::scoped_lock lock(lock_);
    ended_ = true;
    return Waiting();
}

void HostValue::Home::End() {
    // Released while their apartment lives. What comes back later is left unreleased, rather than waiting for a
    // message that COM's modal loop discards, or being released once the apartment has gone.
    std::vector<std::unique_ptr<Held>> waiting = Shut();
    waiting.clear();
    Close();
}

void HostValue::Home::Forsake() {
    for (std::unique_ptr<Held>& held : Shut()) {
        LeaveUnreleased(held->value, thread_.Number());
    }
}

void HostValue::Home::Close() {
    Registry& registry = Homes();
    {
        const std::scoped_lock lock(registry.lock);
        if (const auto found = registry.homes.find(thread_.Number());
            found != registry.homes.end() && found->second.get() == this) {
            // The registry's reference is not the last while this runs: the caller's value held one.
            registry.homes.erase(found);
        }
    }
    if (window_) {
        DestroyWindow(std::exchange(window_, nullptr));
    }
    if (std::exchange(isWatching_, false)) {
        CoRevokeInitializeSpy(watchCookie_);
    }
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
