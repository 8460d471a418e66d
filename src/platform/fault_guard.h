#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "platform/win32.h"

namespace halvane {

/// Holds no memory of its own, because the fault may have struck with the heap in disorder.
struct ProcessorFault {
    std::uint32_t code;
    std::uintptr_t address;
    std::array<std::uintptr_t, 10> returnAddresses;
    std::size_t depth;

    /// Innermost first.
    std::span<const std::uintptr_t> Callers() const { return {returnAddresses.data(), depth}; }
};

/// While one exists, a processor fault in the module's code under a FaultGuard continues in `raise`, which has to
/// throw. The exception leaves from the faulting instruction, so destructors run. Every other fault in the process is
/// left to the host: one in a system library that the module has called too, and a stack overflow.
class FaultTranslator {
public:
    using Raise = void (*)(const ProcessorFault&);

    explicit FaultTranslator(Raise raise);
    ~FaultTranslator();
    FaultTranslator(const FaultTranslator&) = delete;
    FaultTranslator& operator=(const FaultTranslator&) = delete;

private:
    void* handler_;
    Raise outer_;
};

namespace detail {

/// The floating-point modes of a thread: rounding, precision, masked exceptions, flushing of denormals.
struct FloatingPointModes {
    std::uint16_t x87Control;
    std::uint32_t mxcsr;

    static FloatingPointModes Current();
    /// Also empties the x87 register stack and clears its exceptions, which a fault may have left behind.
    void Restore() const;
};

/// What a guard keeps where the handler finds it.
struct GuardRecord {
    /// Where the handler leaves a fault for the code that raises it.
    ProcessorFault fault;
    /// What the thread had when the guard was made, and gets back after a fault: the host's own, or the module's when
    /// it calls foreign code.
    FloatingPointModes modes;
};

}  // namespace detail

/// Marks the calling thread as running the module's own work, inside a `try` block that catches everything.
class FaultGuard {
public:
    FaultGuard();
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

    /// Whether no other guard has been made on this thread since this one, and is still there.
    bool IsInnermost() const;

    /// Gives the thread back the floating-point modes that it had when this guard was made.
    void RestoreFloatingPointModes() const { record_.modes.Restore(); }

private:
    detail::GuardRecord* outer_;
    detail::GuardRecord record_;
};

/// What a foreign function returned (std::monostate for none), or what it raised and left unhandled.
template <class Result>
struct ForeignReturn {
    Result value{};
    std::optional<ProcessorFault> raised;
};

namespace detail {

std::optional<ProcessorFault> CallWithForeignHandler(void (*run)(void*), void* context);

#ifndef _WIN64
/// RtlUnwind, unless a test has put another in its place: one that returns with EBX, ESI and EDI cleared, as Windows'
/// own does on x86 and Wine's does not.
using Unwinder = decltype(&RtlUnwind);
extern Unwinder unwindForeignFrames;
#endif

}  // namespace detail

/// Calls a function of another maker, such as a plug-in's entry. The translator leaves that code alone, and what it
/// raises is first its own to handle. An exception that it leaves unhandled, a processor fault or one that it raised
/// itself, ends the call instead of the process: the system unwinds the foreign frames, running their own handlers on
/// the way, and the exception is returned. A stack overflow is left to the host, as is anything raised while the
/// foreign code has called the module again, which may have called the host. A C++ exception leaves CallForeign as it
/// is.
template <class Function, class... Arguments>
auto CallForeign(Function function, Arguments... arguments) {
    static_assert((std::is_trivially_destructible_v<Function> && ... && std::is_trivially_destructible_v<Arguments>),
                  "When anything but a C++ exception unwinds this compiler's frames, their cleanups do not run");
    using Result = std::invoke_result_t<Function, Arguments...>;
    ForeignReturn<std::conditional_t<std::is_void_v<Result>, std::monostate, Result>> returned;
    // No C++ exception may pass the frame that holds the handler: on x86 it would leave that frame in the thread's
    // chain of handlers.
    std::exception_ptr thrown;
    auto call = [&] {
        try {
            if constexpr (std::is_void_v<Result>) {
                function(arguments...);
            } else {
                returned.value = function(arguments...);
            }
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    returned.raised =
        detail::CallWithForeignHandler([](void* context) { (*static_cast<decltype(call)*>(context))(); }, &call);
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return returned;
}

}  // namespace halvane
