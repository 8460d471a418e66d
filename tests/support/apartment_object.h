#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane::test {

/// What one of the host's objects below has seen; it outlives the object.
struct ApartmentRecord {
    /// Calls of any of its members from outside the apartment that made it: in a single-threaded apartment, or in
    /// none, from another thread or once that thread has left the apartment; in the multithreaded one, from a thread
    /// that is not in it.
    std::atomic<int> strayCalls = 0;
    std::atomic<bool> isReleased = false;
    /// What was written to it, as a stream or a field.
    std::vector<std::uint8_t> written;
};

/// An object of the host's that belongs to the apartment that made it, as a script's or VB's does, and notes every
/// call that comes from elsewhere.
CInterfacePtr<IDispatch> MakeApartmentObject(const std::shared_ptr<ApartmentRecord>& record);

/// The same for a stream, as ADO's, that holds `contents` and is read from its start. What is written to it goes to the
/// record.
CInterfacePtr<IStream> MakeApartmentStream(const std::shared_ptr<ApartmentRecord>& record,
                                           std::vector<std::uint8_t> contents);

/// The same for a binary field of a database, as ADO's, that holds `contents`. What is appended to it goes to the
/// record.
CInterfacePtr<IDispatch> MakeApartmentField(const std::shared_ptr<ApartmentRecord>& record,
                                            std::vector<std::uint8_t> contents);

}  // namespace halvane::test
