// The frames of the fault guards on 64-bit Windows, where the system finds every frame through the unwind data of its
// image. The build takes every source; for 32-bit Windows this file compiles to nothing.

#ifdef _WIN64

#include <exception>

#include "platform/fault_guard_machine.h"

// Calls the function in RAX, which never returns, on a properly aligned stack. A fault can leave the stack aligned
// anyhow, and on x64 the compiler ignores `force_align_arg_pointer`. CallOnAlignedStackFrom first pushes RCX, as if
// the instruction before it had made the call; the unwinder then finds the faulting frame below this one.
extern "C" void CallOnAlignedStack();
extern "C" void CallOnAlignedStackFrom();

asm(R"(
    .text
    .seh_proc CallOnAlignedStack
CallOnAlignedStack:
    push %rbp
    .seh_pushreg %rbp
    mov %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    and $-16, %rsp
    sub $32, %rsp
    call *%rax
    ud2
    .seh_endproc

CallOnAlignedStackFrom:
    push %rcx
    jmp CallOnAlignedStack
)");

// The system finds the handler through the frame's unwind data, and the call's record 32 bytes above the frame's
// stack pointer, past the space that the callee may spill its arguments to. The unwinder resumes at
// ForeignFrameResume with RAX = 0 and every register that the caller keeps restored.
extern "C" void ForeignFrameResume();

asm(R"(
    .text
    .globl CallWithForeignFrame
    .seh_proc CallWithForeignFrame
CallWithForeignFrame:
    sub $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler HandleForeignException, @except
    mov %r8, 32(%rsp)
    mov %rcx, %rax
    mov %rdx, %rcx
    call *%rax
    mov $1, %eax
ForeignFrameResume:
    add $40, %rsp
    ret
    .seh_endproc
)");

namespace halvane::detail {

std::uintptr_t InstructionPointer(const CONTEXT& context) {
    return context.Rip;
}

void ResumeAsIfCalled(CONTEXT& context, std::uintptr_t returnAddress, void (*raise)()) {
    context.Rcx = returnAddress;
    context.Rax = reinterpret_cast<std::uintptr_t>(raise);
    context.Rip = reinterpret_cast<std::uintptr_t>(&CallOnAlignedStackFrom);
}

bool StepToCaller(CONTEXT& context) {
    DWORD64 imageBase = 0;
    RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (!function || !IsOnStack(context.Rsp, sizeof(void*))) {
        return false;
    }
    void* handlerData = nullptr;
    DWORD64 frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &frame, nullptr);
    return context.Rip != 0;
}

/// The handler has traced the callers already.
void TraceFromRaise(ProcessorFault&) {}

ForeignCall& ForeignCallOf(void* frame) {
    return **reinterpret_cast<ForeignCall**>(static_cast<char*>(frame) + 32);
}

void EndForeignCall(void* frame, EXCEPTION_RECORD* exception, CONTEXT* context, void* dispatch) {
    RtlUnwindEx(frame, reinterpret_cast<void*>(&ForeignFrameResume), exception, nullptr, context,
                static_cast<DISPATCHER_CONTEXT*>(dispatch)->HistoryTable);
    std::terminate();
}

}  // namespace halvane::detail

#endif
