#include "platform/fault_guard.h"

#include <atomic>
#include <exception>
#include <new>
#include <optional>

#ifndef _WIN64
#include <unwind.h>
#endif

#include <xmmintrin.h>

#include "platform/scope_exit.h"
#include "platform/this_module.h"
#include "platform/win32.h"

// Calls the function in the accumulator, which never returns, on a properly aligned stack. A fault can leave the stack
// aligned anyhow, and on x64 the compiler ignores `force_align_arg_pointer`.
extern "C" void CallOnAlignedStack();

#ifdef _WIN64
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
)");
#else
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
)");

// Goes on as CallOnAlignedStack does, after pushing ECX as if the instruction before it had made the call.
extern "C" void CallOnAlignedStackFrom();

asm(R"(
    .text
_CallOnAlignedStackFrom:
    push %ecx
    jmp _CallOnAlignedStack
)");
#endif

namespace halvane {
namespace {

/// What a call of foreign code leaves where the handler of its frame finds it.
struct ForeignCall {
    /// What is raised while this is the thread's innermost guard is the foreign code's.
    const FaultGuard* guard;
    std::optional<ProcessorFault> raised;
};

}  // namespace
}  // namespace halvane

// CallWithForeignFrame(run, context, call) calls run(context) in a frame whose handler, HandleForeignException, ends
// the call when an exception reaches it. It returns 0 then, and 1 when run returns.
extern "C" int CallWithForeignFrame(void (*run)(void*), void* context, halvane::ForeignCall* call);
extern "C" EXCEPTION_DISPOSITION HandleForeignException(EXCEPTION_RECORD* exception, void* frame, CONTEXT* context,
                                                        void* dispatch);

#ifdef _WIN64

// The system finds the handler through the frame's unwind data, and the call's record 32 bytes above the frame's
// stack pointer, past the space that the callee may spill its arguments to. The unwinder resumes at
// ForeignFrameResume with RAX = 0 and every register that the caller keeps restored.
extern "C" void ForeignFrameResume();

asm(R"(
    .text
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

#else

// The frame registers itself at the head of the thread's chain of handlers (FS:[0]), and keeps the call's record
// behind the handler. UnwindToForeignFrame(registration, exception, unwinder) has the unwinder run the handlers of the
// frames above the registration and take them off the chain, and then returns 0 from CallWithForeignFrame, with the
// registers that its caller keeps as they were. On x86 Windows' RtlUnwind comes back through a context that it has
// captured, with EBX, ESI and EDI cleared, so whatever is needed after the call waits on the stack meanwhile, as it
// does in the language runtimes' own unwinding.
extern "C" [[noreturn]] void UnwindToForeignFrame(void* registration, EXCEPTION_RECORD* exception,
                                                  halvane::detail::Unwinder unwinder);

asm(R"(
    .text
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
    push %ebx
    push %esi
    push %edi
    push %ebp
    push $0
    push 12(%ebp)
    push $0
    push 8(%ebp)
    call *16(%ebp)
    pop %ebp
    pop %edi
    pop %esi
    pop %ebx
    mov 8(%ebp), %eax
    lea 24(%eax), %ebp
    xor %eax, %eax
    cld
    jmp ForeignFrameReturn
)");

#endif

namespace halvane {
namespace {

/// For each thread, the record of its innermost guard. Not `thread_local`, which this compiler emulates with locks and
/// allocations that have no place in an exception handler.
class GuardSlot {
public:
    GuardSlot() = default;
    ~GuardSlot() { TlsFree(index_); }
    GuardSlot(const GuardSlot&) = delete;
    GuardSlot& operator=(const GuardSlot&) = delete;

    /// Keeps the thread's last error, which TlsGetValue clears.
    detail::GuardRecord* Get() const {
        const DWORD lastError = GetLastError();
        void* record = TlsGetValue(index_);
        SetLastError(lastError);
        return static_cast<detail::GuardRecord*>(record);
    }

    void Set(detail::GuardRecord* record) const { TlsSetValue(index_, record); }

private:
    DWORD index_ = TlsAlloc();
};

// Made before and destroyed after every other static object, any of which may use a guard.
[[gnu::init_priority(101)]] const GuardSlot guardSlot;

std::atomic<FaultTranslator::Raise> currentRaise = nullptr;

bool IsOnStack(std::uintptr_t address, std::size_t size) {
    // This very frame is below all that are of interest, and in the same region of memory.
    MEMORY_BASIC_INFORMATION stack{};
    VirtualQuery(&stack, &stack, sizeof stack);
    return address - reinterpret_cast<std::uintptr_t>(stack.BaseAddress) <= stack.RegionSize - size;
}

#ifdef _WIN64

constexpr auto InstructionPointer = &CONTEXT::Rip;
constexpr auto Accumulator = &CONTEXT::Rax;

/// As if the faulting instruction had made a call, to the code that raises the fault.
void ResumeAsIfCalled(CONTEXT& context, std::uintptr_t returnAddress) {
    context.Rsp -= sizeof returnAddress;
    *reinterpret_cast<std::uintptr_t*>(context.Rsp) = returnAddress;
    context.Rip = reinterpret_cast<std::uintptr_t>(&CallOnAlignedStack);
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

#else

constexpr auto InstructionPointer = &CONTEXT::Eip;
constexpr auto Accumulator = &CONTEXT::Eax;

/// As if the faulting instruction had made a call, to the code that raises the fault. Windows keeps the exception's
/// records just below the faulting stack pointer until the thread runs again, so the return address is pushed there
/// only then.
void ResumeAsIfCalled(CONTEXT& context, std::uintptr_t returnAddress) {
    context.Ecx = returnAddress;
    context.Eip = reinterpret_cast<std::uintptr_t>(&CallOnAlignedStackFrom);
}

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

#endif

ProcessorFault Describe(DWORD code, CONTEXT context) {
    ProcessorFault fault{.code = code, .address = context.*InstructionPointer};
    while (fault.depth < fault.returnAddresses.size() && StepToCaller(context)) {
        fault.returnAddresses[fault.depth++] = context.*InstructionPointer;
    }
    return fault;
}

[[noreturn]] void RaiseRecordedFault() {
    // Unguarded meanwhile: a second fault while the first is being reported would recur without end.
    detail::GuardRecord* record = guardSlot.Get();
    record->modes.Restore();
    guardSlot.Set(nullptr);
    const ScopeExit guardAgain([record] { guardSlot.Set(record); });
    TraceFromRaise(record->fault);
    currentRaise.load()(record->fault);
    std::terminate();
}

/// An exception that software raises starts inside the system, so it fails the test of the instruction's address.
bool IsModuleFault(const EXCEPTION_RECORD& exception, const CONTEXT& context) {
    return IsInsideModule(reinterpret_cast<const void*>(context.*InstructionPointer)) &&
           (exception.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0 &&
           exception.ExceptionCode != EXCEPTION_STACK_OVERFLOW && exception.ExceptionCode != EXCEPTION_GUARD_PAGE;
}

LONG CALLBACK HandleException(EXCEPTION_POINTERS* pointers) {
    CONTEXT& context = *pointers->ContextRecord;
    detail::GuardRecord* record = IsModuleFault(*pointers->ExceptionRecord, context) ? guardSlot.Get() : nullptr;
    if (!record) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    record->fault = Describe(pointers->ExceptionRecord->ExceptionCode, context);

    // The unwinder looks up the byte before a return address.
    ResumeAsIfCalled(context, record->fault.address + 1);
    context.*Accumulator = reinterpret_cast<std::uintptr_t>(&RaiseRecordedFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

FaultTranslator::FaultTranslator(Raise raise) : outer_(currentRaise.exchange(raise)) {
    // Last in line, after any handler with which the host supplies pages on demand.
    handler_ = AddVectoredExceptionHandler(FALSE, &HandleException);
    if (!handler_) {
        currentRaise = outer_;
        throw std::bad_alloc();
    }
}

FaultTranslator::~FaultTranslator() {
    RemoveVectoredExceptionHandler(handler_);
    currentRaise = outer_;
}

detail::FloatingPointModes detail::FloatingPointModes::Current() {
    FloatingPointModes modes{.x87Control = 0, .mxcsr = _mm_getcsr()};
    asm("fnstcw %0" : "=m"(modes.x87Control));
    return modes;
}

void detail::FloatingPointModes::Restore() const {
    asm volatile("fninit\n\tfldcw %0" : : "m"(x87Control));
    _mm_setcsr(mxcsr);
}

#ifndef _WIN64
detail::Unwinder detail::unwindForeignFrames = &RtlUnwind;
#endif

FaultGuard::FaultGuard()
    : outer_(guardSlot.Get()), record_{.fault = {}, .modes = detail::FloatingPointModes::Current()} {
    guardSlot.Set(&record_);
}

FaultGuard::~FaultGuard() {
    guardSlot.Set(outer_);
}

bool FaultGuard::IsInnermost() const {
    return guardSlot.Get() == &record_;
}

std::optional<ProcessorFault> detail::CallWithForeignHandler(void (*run)(void*), void* context) {
    const FaultGuard guard;
    ForeignCall call{.guard = &guard};
    if (!CallWithForeignFrame(run, context, &call)) {
        guard.RestoreFloatingPointModes();  // the foreign code may have left them in any state
    }
    return call.raised;
}

}  // namespace halvane

extern "C" EXCEPTION_DISPOSITION HandleForeignException(EXCEPTION_RECORD* exception, void* frame, CONTEXT* context,
                                                        [[maybe_unused]] void* dispatch) {
    using namespace halvane;
#ifdef _WIN64
    auto& call = **reinterpret_cast<ForeignCall**>(static_cast<char*>(frame) + 32);
#else
    auto& call = *static_cast<ForeignCall**>(frame)[2];
#endif
    // Handlers are asked again as the frames are unwound, for this exception or for another that passes over this
    // frame; the frame then only has to go, which needs nothing.
    if ((exception->ExceptionFlags & EXCEPTION_UNWIND) != 0 || exception->ExceptionCode == EXCEPTION_STACK_OVERFLOW ||
        !call.guard->IsInnermost()) {
        return ExceptionContinueSearch;
    }
    call.raised = Describe(exception->ExceptionCode, *context);
    call.raised->address = reinterpret_cast<std::uintptr_t>(exception->ExceptionAddress);
#ifdef _WIN64
    RtlUnwindEx(frame, reinterpret_cast<void*>(&ForeignFrameResume), exception, nullptr, context,
                static_cast<DISPATCHER_CONTEXT*>(dispatch)->HistoryTable);
#else
    UnwindToForeignFrame(frame, exception, detail::unwindForeignFrames);
#endif
    std::terminate();
}
