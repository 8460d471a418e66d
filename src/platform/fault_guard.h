#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

/// Marks the calling thread as running the module's own work, inside a `try` block that catches everything.
class FaultGuard {
public:
    FaultGuard();
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

private:
    ProcessorFault* outer_;
    /// Where the handler leaves a fault for the code that raises it.
    ProcessorFault fault_;
};

}  // namespace halvane
