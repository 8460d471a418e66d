#pragma once

#include <atomic>
#include <memory>

#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane::test {

/// What an ApartmentObject has seen; it outlives the object.
struct ApartmentRecord {
    /// Calls of any of its members from outside the apartment that made it: in a single-threaded apartment, or in
    /// none, from another thread or once that thread has left the apartment; in the multithreaded one, from a thread
    /// that is not in it.
    std::atomic<int> strayCalls = 0;
    std::atomic<bool> isReleased = false;
};

/// An object of the host's that belongs to the apartment that made it, as a script's or VB's does, and notes every
/// call that comes from elsewhere.
CInterfacePtr<IDispatch> MakeApartmentObject(const std::shared_ptr<ApartmentRecord>& record);

}  // namespace halvane::test
