/*
 * Receives a COM object's events and hands them to C++ functions. The constructor looks up the
 * object's default event interface and connects to it; from then on the source calls Invoke, which
 * counts the event, unpacks its arguments and runs the handler that On has stored. WaitFor
 * dispatches window messages until that count changes. An exception must not cross the COM call,
 * so Invoke keeps it and WaitFor throws it again. The maps have no lock, so events and calls
 * belong on one thread.
 */
#pragma once

// An object's events for the examples:
//
//     Events events(server);
//     events.On(ImageReceived, [](const std::vector<Value>& arguments) { Print(arguments[0].Get(L"Name").Text()); });
//     events.WaitFor(ImageReceived);

#include "automation.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <exception>
#include <functional>
#include <map>

namespace automation {

/// Connected to an object's events for as long as it lives.
class Events final : private IDispatch {
public:
    using Handler = std::function<void(const std::vector<Value>& arguments)>;

    explicit Events(const Value& source) {
        const std::wstring action = L"Connecting to events";
        Microsoft::WRL::ComPtr<IProvideClassInfo2> information;
        Microsoft::WRL::ComPtr<IConnectionPointContainer> container;
        Check(source.Object()->QueryInterface(information.GetAddressOf()), action);
        Check(source.Object()->QueryInterface(container.GetAddressOf()), action);
        // The id has to be known before Advise, during which the source asks this object's
        // QueryInterface for that interface.
        Check(information->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &interface_), action);
        Check(container->FindConnectionPoint(interface_, point_.GetAddressOf()), action);
        Check(point_->Advise(this, &cookie_), action);
    }
    ~Events() { point_->Unadvise(cookie_); }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    // A second handler for the same event replaces the first. An event without a handler is still
    // counted.
    void On(DISPID event, Handler handler) { handlers_[event] = std::move(handler); }

    /// Events arrive as window messages: dispatches those until this one has fired. Passes on what a handler threw.
    void WaitFor(DISPID event) {
        // Firings before this point do not count: if the event has fired three times already, the
        // wait is for the fourth.
        const int before = fired_[event];
        for (MSG message; fired_[event] == before;) {
            // The result is 0 for WM_QUIT and -1 for an error.
            if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
                PostQuitMessage(0);  // for the program's own loop
                break;
            }
            DispatchMessageW(&message);
        }
        // This may come from another event's handler that ran during the wait. The exchange clears
        // it, so it is thrown once.
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }

private:
    STDMETHODIMP QueryInterface(REFIID id, void** object) override {
        const bool known = id == IID_IUnknown || id == IID_IDispatch || id == interface_;
        *object = known ? static_cast<IDispatch*>(this) : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    // The source's reference ends in the destructor, so there is nothing to count.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    STDMETHODIMP Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* call, VARIANT*, EXCEPINFO*, UINT*) override {
        try {
            // Counted before the handler runs, so that WaitFor ends and can pass on the error even
            // when the handler throws.
            ++fired_[event];
            if (const auto handler = handlers_.find(event); handler != handlers_.end()) {
                std::vector<Value> arguments;
                // COM passes the last argument first. With three, this reads indexes 2, 1 and 0,
                // so the handler gets them in their declared order; with none, the loop is
                // skipped.
                for (UINT fromLast = call->cArgs; fromLast-- > 0;) {
                    arguments.emplace_back(call->rgvarg[fromLast]);
                }
                handler->second(arguments);
            }
            return S_OK;
        } catch (...) {
            failure_ = std::current_exception();
            return E_FAIL;
        }
    }

    IID interface_{};
    Microsoft::WRL::ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    std::map<DISPID, Handler> handlers_;
    std::map<DISPID, int> fired_;
    std::exception_ptr failure_;
};

}  // namespace automation
