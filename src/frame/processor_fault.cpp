#include "frame/processor_fault.h"

#include <algorithm>
#include <string_view>

#include "frame/error.h"
#include "frame/log.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

struct FaultName {
    DWORD code;
    std::string_view name;
};

constexpr FaultName FaultNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "Access violation"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "Data misalignment"},
    {EXCEPTION_BREAKPOINT, "Debug breakpoint"},
    {EXCEPTION_SINGLE_STEP, "Debug single step"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "Array bounds exceeded"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "Floating operand denormal"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "Floating division by zero"},
    {EXCEPTION_FLT_INEXACT_RESULT, "Inexact floating result"},
    {EXCEPTION_FLT_INVALID_OPERATION, "Invalid floating operation"},
    {EXCEPTION_FLT_OVERFLOW, "Floating overflow"},
    {EXCEPTION_FLT_STACK_CHECK, "Floating stack check"},
    {EXCEPTION_FLT_UNDERFLOW, "Floating underflow"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "Integer divide by zero"},
    {EXCEPTION_INT_OVERFLOW, "Integer overflow"},
    {EXCEPTION_PRIV_INSTRUCTION, "Invalid instruction"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "Non-continuable exception"},
};

/// What the processor raises, as opposed to what software raises with a code of its own.
constexpr DWORD ProcessorCodes[] = {
    EXCEPTION_ACCESS_VIOLATION,    EXCEPTION_DATATYPE_MISALIGNMENT, EXCEPTION_BREAKPOINT,
    EXCEPTION_SINGLE_STEP,         EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_FLT_DENORMAL_OPERAND,
    EXCEPTION_FLT_DIVIDE_BY_ZERO,  EXCEPTION_FLT_INEXACT_RESULT,    EXCEPTION_FLT_INVALID_OPERATION,
    EXCEPTION_FLT_OVERFLOW,        EXCEPTION_FLT_STACK_CHECK,       EXCEPTION_FLT_UNDERFLOW,
    EXCEPTION_INT_DIVIDE_BY_ZERO,  EXCEPTION_INT_OVERFLOW,          EXCEPTION_PRIV_INSTRUCTION,
    EXCEPTION_ILLEGAL_INSTRUCTION, EXCEPTION_IN_PAGE_ERROR,         EXCEPTION_GUARD_PAGE,
};

std::string_view NameOf(DWORD code) {
    const FaultName* found = std::ranges::find(FaultNames, code, &FaultName::code);
    return found == std::end(FaultNames) ? "Unknown exception" : found->name;
}

std::uintptr_t BaseOf(HMODULE image) {
    return reinterpret_cast<std::uintptr_t>(image);
}

void LogStackTrace(const ProcessorFault& fault, std::uintptr_t base) {
    LogPrintf(NoAssociation, LogLevel::Errors, "Stack Trace: base = 0x%08x", base);
    LogPrintf(NoAssociation, LogLevel::Errors, "    Fail at:        0x%08x", fault.address);
    for (const std::uintptr_t caller : fault.Callers()) {
        LogPrintf(NoAssociation, LogLevel::Errors, "      called from : 0x%08x", caller);
    }
}

[[noreturn]] void RaiseProcessorFault(const ProcessorFault& fault, std::uintptr_t base) {
    LogStackTrace(fault, base);
    const std::string where = Format("%s at %lX (base = %lX)", NameOf(fault.code), fault.address, base);
    ThrowDicomError(Error::ProcessorFault, fault.code, where);
}

}  // namespace

bool IsProcessorFault(DWORD code) {
    return std::ranges::find(ProcessorCodes, code) != std::end(ProcessorCodes);
}

void TranslateStructuredException(const ProcessorFault& fault) {
    RaiseProcessorFault(fault, BaseOf(ModuleHandle()));
}

void TranslateForeignException(const ProcessorFault& raised, HMODULE module) {
    const std::uintptr_t base = BaseOf(module);
    if (IsProcessorFault(raised.code)) {
        RaiseProcessorFault(raised, base);
    }
    LogStackTrace(raised, base);
    ThrowDicomError(Error::System, Format("System error message - Exception 0x%x at %lX (base = %lX)", raised.code,
                                          raised.address, base));
}

}  // namespace halvane
