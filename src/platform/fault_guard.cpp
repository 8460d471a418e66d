#include "platform/fault_guard.h"

#include <atomic>
#include <exception>
#include <new>
#include <optional>

#include <xmmintrin.h>

#include "platform/fault_guard_machine.h"
#include "platform/scope_exit.h"
#include "platform/this_module.h"
#include "platform/win32.h"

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

}  // namespace

bool detail::IsOnStack(std::uintptr_t address, std::size_t size) {
    // This very frame is below all that are of interest, and in the same region of memory.
    MEMORY_BASIC_INFORMATION stack{};
    VirtualQuery(&stack, &stack, sizeof stack);
    return address - reinterpret_cast<std::uintptr_t>(stack.BaseAddress) <= stack.RegionSize - size;
}

namespace {

using detail::InstructionPointer;

ProcessorFault Describe(DWORD code, CONTEXT context) {
    ProcessorFault fault{.code = code, .address = InstructionPointer(context)};
    while (fault.depth < fault.returnAddresses.size() && detail::StepToCaller(context)) {
        fault.returnAddresses[fault.depth++] = InstructionPointer(context);
    }
    return fault;
}

[[noreturn]] void RaiseRecordedFault() {
    // Unguarded meanwhile: a second fault while the first is being reported would recur without end.
    detail::GuardRecord* record = guardSlot.Get();
    record->modes.Restore();
    guardSlot.Set(nullptr);
    const ScopeExit guardAgain([record] { guardSlot.Set(record); });
    detail::TraceFromRaise(record->fault);
    currentRaise.load()(record->fault);
    std::terminate();
}

/// An exception that software raises starts inside the system, so it fails the test of the instruction's address.
bool IsModuleFault(const EXCEPTION_RECORD& exception, const CONTEXT& context) {
    return IsInsideModule(reinterpret_cast<const void*>(InstructionPointer(context))) &&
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
    detail::ResumeAsIfCalled(context, record->fault.address + 1, &RaiseRecordedFault);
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
                                                        void* dispatch) {
    using namespace halvane;
    detail::ForeignCall& call = detail::ForeignCallOf(frame);
    // Handlers are asked again as the frames are unwound, for this exception or for another that passes over this
    // frame; the frame then only has to go, which needs nothing.
    if ((exception->ExceptionFlags & EXCEPTION_UNWIND) != 0 || exception->ExceptionCode == EXCEPTION_STACK_OVERFLOW ||
        !call.guard->IsInnermost()) {
        return ExceptionContinueSearch;
    }
    call.raised = Describe(exception->ExceptionCode, *context);
    call.raised->address = reinterpret_cast<std::uintptr_t>(exception->ExceptionAddress);
    detail::EndForeignCall(frame, exception, context, dispatch);
}
