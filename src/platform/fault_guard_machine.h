#pragma once

// What the guards of fault_guard.cpp need of the processor and of its frames. Each word size has them in a file of its
// own, fault_guard_x64.cpp or fault_guard_x86.cpp; the other one compiles to nothing.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/fault_guard.h"
#include "platform/win32.h"

namespace halvane::detail {

/// What a call of foreign code leaves where the handler of its frame finds it.
struct ForeignCall {
    /// What is raised while this is the thread's innermost guard is the foreign code's.
    const FaultGuard* guard;
    std::optional<ProcessorFault> raised;
};

std::uintptr_t InstructionPointer(const CONTEXT& context);

/// Has the thread, once it runs again, call `raise` on an aligned stack, as if the instruction before `returnAddress`
/// had made that call. Windows keeps the exception's records just below the faulting stack pointer until the thread
/// runs again, so nothing is written there before then.
void ResumeAsIfCalled(CONTEXT& context, std::uintptr_t returnAddress, void (*raise)());

/// Moves the context to the caller of its frame; false when no caller can be told.
bool StepToCaller(CONTEXT& context);

/// Called in `raise` before the fault is thrown: may trace the callers more fully than the handler could.
void TraceFromRaise(ProcessorFault& fault);

/// Whether `size` bytes at `address` lie on the calling thread's stack.
bool IsOnStack(std::uintptr_t address, std::size_t size);

/// Where the frame of CallWithForeignFrame keeps its call's record.
ForeignCall& ForeignCallOf(void* frame);

/// Has the system unwind the frames above `frame`, running their own handlers, and then has CallWithForeignFrame return
/// 0.
[[noreturn]] void EndForeignCall(void* frame, EXCEPTION_RECORD* exception, CONTEXT* context, void* dispatch);

}  // namespace halvane::detail

// CallWithForeignFrame(run, context, call) calls run(context) in a frame whose handler, HandleForeignException, ends
// the call when an exception reaches it. It returns 0 then, and 1 when run returns.
extern "C" int CallWithForeignFrame(void (*run)(void*), void* context, halvane::detail::ForeignCall* call);
extern "C" EXCEPTION_DISPOSITION HandleForeignException(EXCEPTION_RECORD* exception, void* frame, CONTEXT* context,
                                                        void* dispatch);
