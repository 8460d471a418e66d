#pragma once

#include <optional>

#include "com/module_lock.h"
#include "platform/critical_section.h"
#include "platform/fault_guard.h"
#include "platform/handle.h"

namespace halvane {

/// The module's start-up and shutdown. They initialise COM and wait for threads, which hangs under the loader lock, so
/// the exports run them and DllMain does not. A process that ends with the module running skips the shutdown.
class CHalvaneApp {
public:
    /// Starts the module unless it is running. It runs at least as long as the lock is held.
    [[nodiscard]] ModuleLock Start();

    /// Shuts the module down unless something holds a ModuleLock. True when it may be unloaded.
    bool StopIfIdle();

private:
    void InitInstance();
    /// Also undoes a start-up that failed half way.
    void ExitInstance();

    void StartSockets();
    void StopSockets();

    CriticalSection lock_;
    /// The module's reference on itself while it runs: a host's FreeLibrary must not unmap code that is still in use.
    Library pin_;
    std::optional<FaultTranslator> faultTranslator_;
    bool socketsStarted_ = false;
    bool hasRunBefore_ = false;
};

CHalvaneApp& Application();

}  // namespace halvane
