#pragma once

#include <cstdint>

namespace halvane {

enum class ScriptOperation { FileRead, FileWrite, Network, LogFile };

/// In safe mode, asks the user whether a script may do this, and raises if not. A Yes lasts as long as the module is
/// loaded; after a No the next attempt asks again. The log file counts as a file write.
void CheckScriptSafety(ScriptOperation operation);

/// For what would let a script read memory or run code, to which no user can agree. Raises Error::UnsafeOperation.
void RefuseInSafeMode();

/// The INTERFACESAFE_ bits that containers have enabled, for the whole module. No container can take back another's.
void AddSafeScriptingOptions(std::uint32_t options);
std::uint32_t SafeScriptingOptions();

/// Whether a container has asked for safety against untrusted callers.
bool IsSafeScriptingMode();

}  // namespace halvane
