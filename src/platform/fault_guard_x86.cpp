// The frames of the fault guards on 32-bit Windows, where a frame's handler stands in the thread's chain of handlers
// and the module's own frames are described by call-frame information alone. The build takes every source; for
// 64-bit Windows this file compiles to nothing.

#ifndef _WIN64

#include <unwind.h>

#include "platform/fault_guard_machine.h"

// Calls the function in EAX, which never returns, on a properly aligned stack. A fault can leave the stack aligned
// anyhow. CallOnAlignedStackFrom first pushes ECX, as if the instruction before it had made the call; the unwinder
// then finds the faulting frame below this one.
extern "C" void CallOnAlignedStack();
extern "C" void CallOnAlignedStackFrom();

asm(R"(
    .text
_CallOnAlignedStack:
    .cfi_startproc
    push %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    mov %esp, %ebp
    .cfi_def_cfa_register %ebp
    and $-16, %esp
    call *%eax
    ud2
    .cfi_endproc

_CallOnAlignedStackFrom:
    push %ecx
    jmp _CallOnAlignedStack
)");

// The frame registers itself at the head of the thread's chain of handlers (FS:[0]), and keeps the call's record
// behind the handler. UnwindToForeignFrame(registration, exception, unwinder) has the unwinder run the handlers of the
// frames above the registration and take them off the chain, and then returns 0 from CallWithForeignFrame.
//
// ForeignFrameReturn takes EBX, ESI, EDI and EBP back from the frame of CallWithForeignFrame, so only the registration
// has to outlast the unwinder, which on x86 Windows comes back through a context that it has captured, with EBX, ESI
// and EDI cleared. The registration waits on the stack meanwhile. The unwinder is given the address after its call
// as the continuation, as the language runtimes give it.
extern "C" [[noreturn]] void UnwindToForeignFrame(void* registration, EXCEPTION_RECORD* exception,
                                                  halvane::detail::Unwinder unwinder);

asm(R"(
    .text
    .globl _CallWithForeignFrame
_CallWithForeignFrame:
    push %ebp
    mov %esp, %ebp
    push %ebx
    push %esi
    push %edi
    push 16(%ebp)
    push $_HandleForeignException
    pushl %fs:0
    movl %esp, %fs:0
    and $-16, %esp
    sub $12, %esp
    push 12(%ebp)
    call *8(%ebp)
    mov $1, %eax
ForeignFrameReturn:
    lea -24(%ebp), %esp
    popl %fs:0
    add $8, %esp
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret

_UnwindToForeignFrame:
    push %ebp
    mov %esp, %ebp
    push 8(%ebp)
    push $0
    push 12(%ebp)
    push $ForeignFrameUnwound
    push 8(%ebp)
    call *16(%ebp)
ForeignFrameUnwound:
    pop %eax
    lea 24(%eax), %ebp
    xor %eax, %eax
    cld
    jmp ForeignFrameReturn
)");

namespace halvane::detail {

Unwinder unwindForeignFrames = &RtlUnwind;

std::uintptr_t InstructionPointer(const CONTEXT& context) {
    return context.Eip;
}

void ResumeAsIfCalled(CONTEXT& context, std::uintptr_t returnAddress, void (*raise)()) {
    context.Ecx = returnAddress;
    context.Eax = reinterpret_cast<std::uintptr_t>(raise);
    context.Eip = reinterpret_cast<std::uintptr_t>(&CallOnAlignedStackFrom);
}

namespace {

/// Whether the instruction that ends at `address` is a call: E8 with a displacement, or FF /2 through a register or
/// memory.
bool FollowsCall(std::uintptr_t address) {
    constexpr std::uintptr_t longestCall = 7;
    MEMORY_BASIC_INFORMATION region{};
    constexpr DWORD executable = PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) || region.Type != MEM_IMAGE ||
        (region.Protect & executable) == 0 ||
        address - reinterpret_cast<std::uintptr_t>(region.BaseAddress) < longestCall) {
        return false;
    }
    const auto* end = reinterpret_cast<const std::uint8_t*>(address);
    if (end[-5] == 0xE8) {
        return true;
    }
    // The length that the ModR/M byte (and a SIB byte after it) gives an indirect call, for 32-bit addressing.
    const auto lengthOf = [](std::uint8_t modrm, std::uint8_t sib) -> std::uintptr_t {
        const int mod = modrm >> 6;
        const int rm = modrm & 7;
        const bool hasSib = mod != 3 && rm == 4;
        const std::uintptr_t displacement = mod == 1                                                            ? 1
                                            : mod == 2 || (mod == 0 && (rm == 5 || (hasSib && (sib & 7) == 5))) ? 4
                                                                                                                : 0;
        return 2 + (hasSib ? 1 : 0) + displacement;
    };
    for (std::uintptr_t length = 2; length <= longestCall; ++length) {
        const std::uint8_t* start = end - length;
        if (start[0] == 0xFF && ((start[1] >> 3) & 7) == 2 && lengthOf(start[1], start[2]) == length) {
            return true;
        }
    }
    return false;
}

}  // namespace

/// Optimised code may keep anything in EBP, so a frame counts only when it lies further up the stack and returns to
/// just after a call in the code of some image.
bool StepToCaller(CONTEXT& context) {
    struct Frame {
        DWORD outer;
        DWORD returnAddress;
    };
    if (context.Ebp < context.Esp || !IsOnStack(context.Ebp, sizeof(Frame))) {
        return false;
    }
    const Frame frame = *reinterpret_cast<const Frame*>(context.Ebp);
    if (!FollowsCall(frame.returnAddress)) {
        return false;
    }
    context.Esp = context.Ebp + sizeof frame;
    context.Ebp = frame.outer;
    context.Eip = frame.returnAddress;
    return true;
}

/// GCC keeps no chain of frames in EBP when it optimises for x86, so the handler's walk finds few of the module's
/// callers, if any. Once the thread runs again, in the function that raises the fault, the unwinder that is about to
/// carry the exception can follow every frame by its call-frame information instead. The return address that the
/// handler pushed marks the faulting frame; the frames beyond it are its callers.
void TraceFromRaise(ProcessorFault& fault) {
    struct Walk {
        std::uintptr_t pushed;
        bool passedFault = false;
        decltype(ProcessorFault::returnAddresses) callers{};
        std::size_t depth = 0;
    };
    Walk walk{.pushed = fault.address + 1};
    _Unwind_Backtrace(
        [](_Unwind_Context* frame, void* argument) -> _Unwind_Reason_Code {
            Walk& state = *static_cast<Walk*>(argument);
            const std::uintptr_t returnAddress = _Unwind_GetIP(frame);
            if (!state.passedFault) {
                state.passedFault = returnAddress == state.pushed;
                return _URC_NO_REASON;
            }
            if (returnAddress == 0) {
                return _URC_NORMAL_STOP;
            }
            state.callers[state.depth++] = returnAddress;
            return state.depth < state.callers.size() ? _URC_NO_REASON : _URC_NORMAL_STOP;
        },
        &walk);
    // Without the pushed address, the unwinder has not come through the faulting frame; the handler's trace stands.
    if (walk.passedFault) {
        fault.returnAddresses = walk.callers;
        fault.depth = walk.depth;
    }
}

ForeignCall& ForeignCallOf(void* frame) {
    return *static_cast<ForeignCall**>(frame)[2];
}

void EndForeignCall(void* frame, EXCEPTION_RECORD* exception, CONTEXT*, void*) {
    UnwindToForeignFrame(frame, exception, unwindForeignFrames);
}

}  // namespace halvane::detail

#endif
