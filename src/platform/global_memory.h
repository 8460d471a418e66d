#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/handle.h"

namespace halvane {

using GlobalMemory = Owner<HGLOBAL, &GlobalFree>;

/// A movable block of zeros.
GlobalMemory AllocateGlobalMemory(std::size_t size);
GlobalMemory CopyToGlobalMemory(std::span<const std::uint8_t> bytes);

/// The contents of a global memory block, locked for as long as the view lives.
class LockedGlobalMemory {
public:
    /// The handle may come from a host: what is not a block has no bytes.
    explicit LockedGlobalMemory(HGLOBAL handle);

    std::span<std::uint8_t> Bytes() const { return bytes_; }

private:
    Owner<HGLOBAL, &GlobalUnlock> lock_;
    std::span<std::uint8_t> bytes_;
};

}  // namespace halvane
