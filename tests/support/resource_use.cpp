#include "support/resource_use.h"

#include <array>
#include <climits>
#include <cstdint>
#include <span>

#include "platform/win32.h"

namespace halvane::test {

// Wine takes a bare index into its table for a handle.
int CountGdiObjects() {
    int count = 0;
    for (std::uintptr_t index = 1; index <= USHRT_MAX; ++index) {
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0;
    }
    return count;
}

// The lowest free value is used first, so a leak shows among these.
int CountKernelHandles() {
    constexpr std::uintptr_t Step = 4;
    constexpr std::uintptr_t Highest = 2000 * Step;
    int count = 0;
    for (std::uintptr_t value = Step; value <= Highest; value += Step) {
        DWORD flags = 0;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
    }
    return count;
}

std::size_t HeapBytes() {
    std::array<HANDLE, 64> heaps;
    std::size_t bytes = 0;
    for (const HANDLE heap : std::span(heaps).first(GetProcessHeaps(heaps.size(), heaps.data()))) {
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
            bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData : 0;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

namespace {

std::size_t BytesIn(DWORD states) {
    std::size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* address = nullptr; VirtualQuery(address, &region, sizeof region); address += region.RegionSize) {
        bytes += (region.State & states) != 0 ? region.RegionSize : 0;
    }
    return bytes;
}

}  // namespace

std::size_t CommittedBytes() {
    return BytesIn(MEM_COMMIT);
}

std::size_t ReservedBytes() {
    return BytesIn(MEM_COMMIT | MEM_RESERVE);
}

}  // namespace halvane::test
