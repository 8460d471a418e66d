#include "platform/global_memory.h"

#include <new>

#include "codec/bytes.h"

namespace halvane {
namespace {

/// A fixed block's handle is its address in the process heap, which GlobalSize takes on trust: a wrong one counts as
/// heap corruption and ends the process. The handle of a movable block is never aligned like that, and is looked up.
bool IsGlobalMemory(HGLOBAL handle) {
    if (reinterpret_cast<std::uintptr_t>(handle) % MEMORY_ALLOCATION_ALIGNMENT == 0) {
        return handle && HeapValidate(GetProcessHeap(), 0, handle);
    }
    return GlobalFlags(handle) != GMEM_INVALID_HANDLE;
}

}  // namespace

GlobalMemory AllocateGlobalMemory(std::size_t size) {
    GlobalMemory block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

GlobalMemory CopyToGlobalMemory(std::span<const std::uint8_t> bytes) {
    GlobalMemory block = AllocateGlobalMemory(bytes.size());
    CopyBytes(bytes, LockedGlobalMemory(block.get()).Bytes());
    return block;
}

LockedGlobalMemory::LockedGlobalMemory(HGLOBAL handle) {
    if (void* address = IsGlobalMemory(handle) ? GlobalLock(handle) : nullptr) {
        lock_.reset(handle);
        bytes_ = {static_cast<std::uint8_t*>(address), GlobalSize(handle)};
    }
}

}  // namespace halvane
