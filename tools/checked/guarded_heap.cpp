// The `operator new` of the checked build. Every block ends at a page that cannot be touched, and is filled with junk
// when it is handed out and when it comes back. Misuse ends in a processor fault.
//
// HALVANE_ALLOCATION_LIMIT_MB, in the environment, makes a larger request a fault too.

#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace halvane {
namespace {

constexpr std::size_t PageSize = 4096;
constexpr std::size_t Alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::uint8_t FreshByte = 0xCD;
constexpr std::uint8_t FreedByte = 0xDD;
/// Between the end of a block and its guard page, where alignment leaves a gap.
constexpr std::uint8_t GapByte = 0xFD;

/// Mapping memory is slow, so slots of 1, 2, 4 ... 256 pages are kept and used again.
constexpr std::size_t PoolCount = 9;
/// Linux allows a process 65,530 mappings. A slot takes two, and a test program has this heap twice. Blocks beyond the
/// limit come from malloc, and have the gap alone behind them.
constexpr std::size_t MostSlots = 10'000;

enum class Origin : std::uint32_t { Pool = 0x4C4F4F50, Mapping, Malloc };

/// Stands just before its block.
struct alignas(Alignment) Header {
    std::size_t size;
    Origin origin;
};

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

/// The room that a block takes with its header and its gap.
std::size_t Extent(std::size_t size) {
    return sizeof(Header) + (size + Alignment - 1) / Alignment * Alignment;
}

std::size_t PagesFor(std::size_t extent) {
    return (extent + PageSize - 1) / PageSize;
}

std::size_t PoolFor(std::size_t extent) {
    return std::bit_width(PagesFor(extent) - 1);
}

/// Returns the address of the guard page that follows them, or null.
std::uint8_t* MapPages(std::size_t pages) {
    auto* start = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, (pages + 1) * PageSize, MEM_RESERVE, PAGE_NOACCESS));
    if (start && !VirtualAlloc(start, pages * PageSize, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(start, 0, MEM_RELEASE);
        return nullptr;
    }
    return start ? start + pages * PageSize : nullptr;
}

/// Slots, each known by the address of its guard page. Needs no constructor to run, as other static objects allocate.
class SlotPools {
public:
    /// Null when there can be no more.
    std::uint8_t* Take(std::size_t pool) {
        const std::lock_guard locked(*this);
        if (FreeSlot* slot = free_[pool]) {
            free_[pool] = slot->next;
            return reinterpret_cast<std::uint8_t*>(slot + 1);
        }
        if (slots_ == MostSlots) {
            return nullptr;
        }
        ++slots_;
        return MapPages(std::size_t{1} << pool);
    }

    void Return(std::size_t pool, std::uint8_t* guardPage) {
        const std::lock_guard locked(*this);
        FreeSlot* const slot = reinterpret_cast<FreeSlot*>(guardPage) - 1;
        free_[pool] = new (slot) FreeSlot{free_[pool]};
    }

    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    struct FreeSlot {
        FreeSlot* next;
    };

    SRWLOCK lock_ = SRWLOCK_INIT;
    std::array<FreeSlot*, PoolCount> free_{};
    std::size_t slots_ = 0;
};

constinit SlotPools pools;

bool IsWithinLimit(std::size_t size) {
    const char* megabytes = std::getenv("HALVANE_ALLOCATION_LIMIT_MB");
    return !megabytes || size >> 20 < std::strtoull(megabytes, nullptr, 10);
}

struct Room {
    std::uint8_t* end;
    Origin origin;
};

Room FindRoom(std::size_t extent) {
    if (PoolFor(extent) >= PoolCount) {
        Require(IsWithinLimit(extent));
        return {MapPages(PagesFor(extent)), Origin::Mapping};
    }
    if (std::uint8_t* guardPage = pools.Take(PoolFor(extent))) {
        return {guardPage, Origin::Pool};
    }
    auto* start = static_cast<std::uint8_t*>(std::malloc(extent));
    return {start ? start + extent : nullptr, Origin::Malloc};
}

void* Allocate(std::size_t size) {
    const Room room = size <= PTRDIFF_MAX ? FindRoom(Extent(size)) : Room{};
    if (!room.end) {
        throw std::bad_alloc();
    }
    auto* block = reinterpret_cast<std::uint8_t*>(new (room.end - Extent(size)) Header{size, room.origin} + 1);
    if (room.origin != Origin::Mapping) {
        std::memset(block, FreshByte, size);
    }
    std::fill(block + size, room.end, GapByte);
    return block;
}

void Free(std::uint8_t* block) {
    std::uint8_t* start = block - sizeof(Header);
    const auto [size, origin] = *reinterpret_cast<const Header*>(start);
    Require(origin >= Origin::Pool && origin <= Origin::Malloc);
    const std::size_t extent = Extent(size);
    std::uint8_t* end = start + extent;
    Require(std::all_of(block + size, end, [](std::uint8_t byte) { return byte == GapByte; }));

    if (origin == Origin::Mapping) {
        VirtualFree(end - PagesFor(extent) * PageSize, 0, MEM_RELEASE);
        return;
    }
    std::memset(start, FreedByte, extent);
    if (origin == Origin::Pool) {
        pools.Return(PoolFor(extent), end);
    } else {
        std::free(start);
    }
}

}  // namespace
}  // namespace halvane

// The library's array and nothrow forms call these.

void* operator new(std::size_t size) {
    return halvane::Allocate(size);
}

void operator delete(void* block) noexcept {
    if (block) {
        halvane::Free(static_cast<std::uint8_t*>(block));
    }
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
