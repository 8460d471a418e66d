#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/fault_guard.h"
#include "platform/system_error.h"

namespace halvane {

/// A failure as an automation client sees it: a code of the module's own or, when that is 0, an HRESULT.
class DispatchException : public std::runtime_error {
public:
    DispatchException(std::uint16_t code, const std::string& description, std::uint32_t helpContext)
        : std::runtime_error(description), code_(code), helpContext_(helpContext) {}
    DispatchException(HRESULT result, const std::string& description)
        : std::runtime_error(description), result_(result) {}

    std::uint16_t Code() const { return code_; }

    /// For callers without an EXCEPINFO: the code becomes an HRESULT the way COM clients map `wCode`.
    HRESULT Result() const;

    void Fill(EXCEPINFO& information) const noexcept;

    /// Makes this the calling thread's error information (GetErrorInfo). IErrorInfo has no field for a code, so
    /// `Result()` goes to the thread's last error.
    void SetThreadErrorInfo() const noexcept;

private:
    std::uint16_t code_ = 0;
    HRESULT result_ = S_OK;
    std::uint32_t helpContext_ = 0;
};

/// What the exception being handled, of whatever type, is to a client. Defined with the module's error numbers.
DispatchException CurrentDispatchException();

/// Runs the body of a COM method or export, from which no exception may leave. A body without a result gives S_OK.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        const FaultGuard guard;
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (const SystemError& error) {
        return error.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const DispatchException& error) {
        error.SetThreadErrorInfo();
        return error.Result();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

/// The body of a COM method that hands out the object that `make` returns in a holder.
template <class Interface, class Maker>
HRESULT Deliver(Interface** result, Maker&& make) noexcept {
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    return Guarded([&] { *result = make().Detach(); });
}

}  // namespace halvane
