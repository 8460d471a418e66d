#pragma once

#include <string_view>

#include "frame/log.h"
#include "platform/win32.h"

namespace halvane {

/// A log line that names the calling thread.
inline void TraceThread(std::string_view text) {
    LogPrintf(NoAssociation, LogLevel::Lifetimes, "Th: %x : %s", GetCurrentThreadId(), text);
}

}  // namespace halvane
