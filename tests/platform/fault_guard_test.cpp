// Optimised like the module, because what the optimiser does to faulting code is the point.

#include "platform/fault_guard.h"

#include <gmock/gmock.h>
#include <xmmintrin.h>

#include <cstring>
#include <functional>
#include <optional>

#include "platform/handle.h"
#include "platform/scope_exit.h"
#include "platform/this_module.h"
#include "support/folders.h"

namespace halvane::test {
namespace {

int* volatile nowhere = nullptr;
volatile int zero = 0;

/// The faulting load is the first instruction, on x86 too, where the address comes in a register rather than on the
/// stack (x64 ignores the attribute).
[[gnu::noipa, gnu::regparm(1)]] int ReadInLeaf(const int* address) {
    return *address;
}

[[gnu::noipa]] void DivideAtDepth(int depth, int& destroyed) {
    const ScopeExit count([&] { ++destroyed; });
    if (depth == 1) {
        zero = 100 / zero;
    } else {
        DivideAtDepth(depth - 1, destroyed);
    }
}

/// The action is inlined into the `try` block.
std::optional<ProcessorFault> FaultOf(auto action) {
    try {
        const FaultGuard guard;
        action();
    } catch (const ProcessorFault& fault) {
        return fault;
    }
    return std::nullopt;
}

/// A host that deals with its own faults: it opens a closed page when that is touched, and passes over what is raised.
class PagingHost {
public:
    PagingHost() { faults = 0; }
    ~PagingHost() { VirtualFree(page, 0, MEM_RELEASE); }

    int* const page = static_cast<int*>(VirtualAlloc(nullptr, 1, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    static inline volatile int faults = 0;

private:
    static LONG CALLBACK Handle(EXCEPTION_POINTERS* pointers) {
        faults = faults + 1;
        if (const EXCEPTION_RECORD& record = *pointers->ExceptionRecord; record.NumberParameters == 2) {
            DWORD before = 0;
            VirtualProtect(reinterpret_cast<void*>(record.ExceptionInformation[1]), 1, PAGE_READWRITE, &before);
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    // After the translator, so that it sees only what that has left alone.
    Owner<void*, &RemoveVectoredExceptionHandler> handler_{AddVectoredExceptionHandler(FALSE, &Handle)};
};

class Faults : public testing::Test {
    FaultTranslator translator_{[](const ProcessorFault& fault) { throw fault; }};
};

TEST_F(Faults, OneInALeafFunctionIsThrownFromItsInstruction) {
    bool destroyed = false;
    const auto fault = FaultOf([&] {
        const ScopeExit mark([&] { destroyed = true; });
        zero = ReadInLeaf(nowhere);
    });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(fault->address, reinterpret_cast<std::uintptr_t>(&ReadInLeaf));
    EXPECT_TRUE(destroyed);
}

TEST_F(Faults, OneDirectlyInsideTheTryBlockIsCaughtThere) {
    int destroyed = 0;
    for (int round = 1; round <= 3; ++round) {
        EXPECT_TRUE(FaultOf([&] {
            const ScopeExit count([&] { ++destroyed; });
            *nowhere = 1;
        }));
        EXPECT_EQ(destroyed, round);
    }
}

TEST_F(Faults, ADeepStackIsUnwoundWholeAndTracedToTenCallers) {
    int destroyed = 0;
    const auto fault = FaultOf([&] { DivideAtDepth(30, destroyed); });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(destroyed, 30);
    ASSERT_EQ(fault->Callers().size(), 10U);
    EXPECT_TRUE(IsInsideModule(reinterpret_cast<void*>(fault->Callers().front())));
    EXPECT_EQ(fault->Callers().front(), fault->Callers().back());
}

TEST_F(Faults, AnOuterGuardStillHoldsAfterAnInnerOneHasCaughtAFault) {
    EXPECT_TRUE(FaultOf([] {
        EXPECT_TRUE(FaultOf([] { *nowhere = 1; }));
        *nowhere = 2;
    }));
}

TEST_F(Faults, OneOutsideAGuardIsLeftToTheHost) {
    FaultOf([] { *nowhere = 1; });
    const PagingHost host;
    ReadInLeaf(host.page);
    EXPECT_EQ(+PagingHost::faults, 1);
}

TEST_F(Faults, OneOutsideTheModuleOrRaisedBySoftwareIsLeftToTheHost) {
    const PagingHost host;
    EXPECT_FALSE(FaultOf([&] { std::memset(host.page, 1, zero + 64); }));
    EXPECT_FALSE(FaultOf([] { RaiseException(EXCEPTION_INT_OVERFLOW, 0, 0, nullptr); }));
    EXPECT_EQ(+PagingHost::faults, 2);
}

/// Code of another maker, outside the module.
class ForeignCode {
public:
    using Entry = void (*)();

    Entry WriteNowhere() const { return Find("WriteNowhere"); }
    Entry RaiseOwnException() const { return Find("RaiseOwnException"); }
#ifndef _WIN64
    Entry WriteNowhereUnderFalseFrame() const {
        return Find("WriteNowhereUnderFalseFrame");
    }
    std::uintptr_t NotCode() const {
        return reinterpret_cast<std::uintptr_t>(Find("NotCode"));
    }
#endif

    static constexpr DWORD OwnException = 0xE0DEC0DE;

private:
    Entry Find(const char* name) const {
        return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library_.get(), name)));
    }

    Library library_{LoadLibraryW((BuildFolder() / "careless_plugin.dll").c_str())};
};

/// A host that lets what nobody handles continue, as if RaiseException had returned.
class ForgivingHost {
public:
    ForgivingHost() { unhandled = 0; }
    ~ForgivingHost() { SetUnhandledExceptionFilter(outer_); }

    static inline volatile int unhandled = 0;

private:
    static LONG CALLBACK Forgive(EXCEPTION_POINTERS*) {
        unhandled = unhandled + 1;
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    LPTOP_LEVEL_EXCEPTION_FILTER outer_ = SetUnhandledExceptionFilter(&Forgive);
};

struct FloatingPointModes {
    std::uint16_t x87Control;
    std::uint32_t mxcsr;
};

FloatingPointModes ModesNow() {
    FloatingPointModes modes{.x87Control = 0, .mxcsr = _mm_getcsr() & ~_MM_EXCEPT_MASK};
    asm volatile("fnstcw %0" : "=m"(modes.x87Control));
    return modes;
}

void SetModes(FloatingPointModes modes) {
    asm volatile("fldcw %0" : : "m"(modes.x87Control));
    _mm_setcsr(modes.mxcsr);
}

TEST_F(Faults, AFaultLeavesTheFloatingPointModesThatTheGuardFound) {
    const FloatingPointModes process = ModesNow();
    const ScopeExit restore([process] { SetModes(process); });
    // Modes in which no thread starts: SSE rounding toward zero with denormals flushed and read as zero, x87 rounding
    // up at full precision.
    constexpr FloatingPointModes host{.x87Control = 0x0B7F, .mxcsr = 0x9FC0};
    const ForeignCode foreign;
    const struct {
        const char* where;
        /// Changes the modes, and then faults under a guard.
        std::function<bool()> faults;
    } cases[] = {
        {"in the module",
         [] {
             volatile double quotient = 1;
             return FaultOf([&] {
                        SetModes({.x87Control = 0x037F, .mxcsr = _MM_MASK_MASK & ~_MM_MASK_DIV_ZERO});
                        quotient = quotient / zero;
                    })
                 .has_value();
         }},
        {"in foreign code",
         [entry = foreign.WriteNowhere()] {
             return CallForeign([entry] {
                        SetModes({.x87Control = 0x0F7F, .mxcsr = _MM_MASK_MASK | _MM_ROUND_UP});
                        entry();
                    })
                 .raised.has_value();
         }},
    };
    for (const auto& [where, faults] : cases) {
        SCOPED_TRACE(where);
        SetModes(host);
        EXPECT_TRUE(faults());
        const FloatingPointModes after = ModesNow();
        EXPECT_EQ(after.x87Control, host.x87Control);
        EXPECT_EQ(after.mxcsr, host.mxcsr);
    }
}

TEST_F(Faults, WhatForeignCodeLeavesUnhandledEndsItsCall) {
    const ForeignCode foreign;
    for (int round = 1; round <= 2; ++round) {
        const std::optional<ProcessorFault> fault = CallForeign(foreign.WriteNowhere()).raised;
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->code, EXCEPTION_ACCESS_VIOLATION);
        EXPECT_FALSE(IsInsideModule(reinterpret_cast<void*>(fault->address)));
        EXPECT_FALSE(fault->Callers().empty());
    }
    const std::optional<ProcessorFault> raised = CallForeign(foreign.RaiseOwnException()).raised;
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->code, ForeignCode::OwnException);
    EXPECT_EQ(CallForeign([](int value) { return value + 1; }, 41).value, 42);
    EXPECT_FALSE(CallForeign([] {}).raised);
}

#ifndef _WIN64

// Unwinders that call the real RtlUnwind and then come back as Windows' own may. UnwindAsWindowsDoes returns with EBX,
// ESI and EDI cleared, as Windows' does on x86 and Wine's does not. UnwindToTargetIp also goes on at the continuation
// address that it was given, as RtlUnwind is documented to, with the stack as its return would leave it.
extern "C" void __stdcall UnwindAsWindowsDoes(void* targetFrame, void* targetIp, EXCEPTION_RECORD* exception,
                                              void* returnValue);
extern "C" void __stdcall UnwindToTargetIp(void* targetFrame, void* targetIp, EXCEPTION_RECORD* exception,
                                           void* returnValue);
asm(R"(
    .text
_UnwindAsWindowsDoes@16:
    push 16(%esp)
    push 16(%esp)
    push 16(%esp)
    push 16(%esp)
    call _RtlUnwind@16
    xor %ebx, %ebx
    xor %esi, %esi
    xor %edi, %edi
    ret $16

_UnwindToTargetIp@16:
    push 16(%esp)
    push 16(%esp)
    push 16(%esp)
    push 16(%esp)
    call _RtlUnwind@16
    mov 8(%esp), %ecx
    add $20, %esp
    xor %ebx, %ebx
    xor %esi, %esi
    xor %edi, %edi
    jmp *%ecx
)");

TEST_F(Faults, AForeignCallEndsAsWellWhereTheSystemsUnwinderKeepsNoRegistersAndGoesOnWhereItIsTold) {
    for (const detail::Unwinder unwinder : {&UnwindAsWindowsDoes, &UnwindToTargetIp}) {
        const ScopedValue replaced(detail::unwindForeignFrames, unwinder);
        const ForeignCode foreign;
        for (int round = 1; round <= 2; ++round) {
            const std::optional<ProcessorFault> fault = CallForeign(foreign.WriteNowhere()).raised;
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->code, EXCEPTION_ACCESS_VIOLATION);
        }
        EXPECT_TRUE(FaultOf([] { *nowhere = 2; })) << "the guard holds again";
    }
}

TEST_F(Faults, AForeignFaultIsTracedThroughRealFramesAlone) {
    const ForeignCode foreign;
    const std::optional<ProcessorFault> fault = CallForeign(foreign.WriteNowhereUnderFalseFrame()).raised;
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_THAT(fault->Callers(), testing::Not(testing::Contains(foreign.NotCode())));
}

#endif

TEST_F(Faults, UnderAForeignCallTheModulesOwnFaultsAndExceptionsAreAsEver) {
    const auto fault = FaultOf([] { CallForeign(&ReadInLeaf, nowhere); });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->address, reinterpret_cast<std::uintptr_t>(&ReadInLeaf));
    EXPECT_THROW(CallForeign([] { throw std::runtime_error("ours"); }), std::runtime_error);
    // The outer guard holds again once a foreign call has ended with a fault.
    EXPECT_TRUE(FaultOf([] {
        EXPECT_TRUE(CallForeign(ForeignCode().WriteNowhere()).raised);
        *nowhere = 2;
    }));
}

TEST_F(Faults, OneRaisedWhereForeignCodeHasCalledTheModuleAgainIsLeftToTheHost) {
    const ForgivingHost host;
    const auto raise = [] { RaiseException(ForeignCode::OwnException, 0, 0, nullptr); };
    EXPECT_FALSE(CallForeign([&] {
                     const FaultGuard calledAgain;
                     raise();
                 }).raised);
    EXPECT_EQ(+ForgivingHost::unhandled, 1);
    EXPECT_TRUE(CallForeign(raise).raised);
    EXPECT_EQ(+ForgivingHost::unhandled, 1);
}

TEST_F(Faults, AGuardKeepsTheLastError) {
    SetLastError(ERROR_DISK_FULL);
    FaultOf([] {});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
}

}  // namespace
}  // namespace halvane::test
