#include "platform/fault_guard.h"

#include <atomic>
#include <cfenv>
#include <exception>
#include <new>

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
    ProcessorFault* Get() const {
        const DWORD lastError = GetLastError();
        void* record = TlsGetValue(index_);
        SetLastError(lastError);
        return static_cast<ProcessorFault*>(record);
    }

    void Set(ProcessorFault* record) const { TlsSetValue(index_, record); }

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
constexpr auto StackPointer = &CONTEXT::Rsp;
constexpr auto Accumulator = &CONTEXT::Rax;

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

#else

constexpr auto InstructionPointer = &CONTEXT::Eip;
constexpr auto StackPointer = &CONTEXT::Esp;
constexpr auto Accumulator = &CONTEXT::Eax;

/// Optimised code may keep anything in EBP, so a frame counts only when it lies further up the stack.
bool StepToCaller(CONTEXT& context) {
    struct Frame {
        DWORD outer;
        DWORD returnAddress;
    };
    if (context.Ebp < context.Esp || !IsOnStack(context.Ebp, sizeof(Frame))) {
        return false;
    }
    const Frame frame = *reinterpret_cast<const Frame*>(context.Ebp);
    context.Esp = context.Ebp + sizeof frame;
    context.Ebp = frame.outer;
    context.Eip = frame.returnAddress;
    return context.Eip != 0;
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
    std::fesetenv(FE_PC53_ENV);  // the state in which Windows starts a thread
    // Unguarded meanwhile: a second fault while the first is being reported would recur without end.
    ProcessorFault* fault = guardSlot.Get();
    guardSlot.Set(nullptr);
    const ScopeExit guardAgain([fault] { guardSlot.Set(fault); });
    currentRaise.load()(*fault);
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
    ProcessorFault* fault = IsModuleFault(*pointers->ExceptionRecord, context) ? guardSlot.Get() : nullptr;
    if (!fault) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    *fault = Describe(pointers->ExceptionRecord->ExceptionCode, context);

    // As if the faulting instruction had made a call. The unwinder looks up the byte before a return address.
    context.*StackPointer -= sizeof(void*);
    *reinterpret_cast<std::uintptr_t*>(context.*StackPointer) = fault->address + 1;
    context.*Accumulator = reinterpret_cast<std::uintptr_t>(&RaiseRecordedFault);
    context.*InstructionPointer = reinterpret_cast<std::uintptr_t>(&CallOnAlignedStack);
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

FaultGuard::FaultGuard() : outer_(guardSlot.Get()) {
    guardSlot.Set(&fault_);
}

FaultGuard::~FaultGuard() {
    guardSlot.Set(outer_);
}

}  // namespace halvane
