#pragma once

#include "platform/fault_guard.h"

namespace halvane {

/// What the module's FaultTranslator calls: logs a stack trace and raises Error::ProcessorFault.
[[noreturn]] void TranslateStructuredException(const ProcessorFault& fault);

}  // namespace halvane
