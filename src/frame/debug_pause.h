#pragma once

#include <string_view>

namespace halvane {

/// Shakes out races on site: in half the calls, sleeps for up to half the milliseconds of the setting "TLPause_" + tag,
/// or else of "TLPause". Without either it returns at once.
void DebugPause(std::string_view tag);

}  // namespace halvane
