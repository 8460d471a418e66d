#include "com/class_factory.h"

#include <atomic>

#include "com/dispatch_exception.h"

namespace halvane {
namespace {

// Counted apart, so that a host which unlocks once too often cannot give away the lock of a live object.
std::atomic<long> serverLocks = 0;

bool TakeBackServerLock() {
    long count = serverLocks;
    while (count > 0 && !serverLocks.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0;
}

}  // namespace

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID id, void** result) {
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    return Guarded([&] { return create_()->QueryInterface(id, result); });
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ModuleLock::Acquire();
        ++serverLocks;
    } else if (TakeBackServerLock()) {
        ModuleLock::Release();
    } else {
        return E_UNEXPECTED;
    }
    return S_OK;
}

}  // namespace halvane
