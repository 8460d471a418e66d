#pragma once

#include "platform/fault_guard.h"

namespace halvane {

/// Whether the processor raised the code, as opposed to software with a code of its own.
bool IsProcessorFault(DWORD code);

/// What the module's FaultTranslator calls: logs a stack trace and raises Error::ProcessorFault.
[[noreturn]] void TranslateStructuredException(const ProcessorFault& fault);

/// For what foreign code left unhandled (CallForeign): a processor fault as above, and any other structured exception
/// (one that the code raised itself) as Error::System, also after a stack trace. Addresses are given with the base of
/// `module`.
[[noreturn]] void TranslateForeignException(const ProcessorFault& raised, HMODULE module);

}  // namespace halvane
