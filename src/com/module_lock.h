#pragma once

#include <atomic>

namespace halvane {

/// The module is not unloaded while one of these exists.
class ModuleLock {
public:
    ModuleLock() { Acquire(); }
    ModuleLock(const ModuleLock&) { Acquire(); }
    ModuleLock& operator=(const ModuleLock&) = default;
    ~ModuleLock() { Release(); }

    // For IClassFactory::LockServer, whose lock has no scope.
    static void Acquire() { ++count_; }
    static void Release() { --count_; }

    static bool AnyHeld() { return count_ > 0; }

private:
    static inline std::atomic<long> count_ = 0;
};

}  // namespace halvane
