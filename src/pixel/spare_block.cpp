#include "pixel/spare_block.h"

#include <atomic>
#include <utility>

#include "platform/system_error.h"

namespace halvane {
namespace {

constexpr DWORD TimerPeriodMilliseconds = 2000;

// Neither has a destructor: the timer may still fire while a process ends, and must not be waited for then.
constinit std::atomic<HeapBlock*> spare = nullptr;
constinit HANDLE timer = nullptr;

std::unique_ptr<HeapBlock> ExchangeSpare(std::unique_ptr<HeapBlock> block) {
    return std::unique_ptr<HeapBlock>(spare.exchange(block.release()));
}

void CALLBACK SpareBufferTimerProc(void*, BOOLEAN) {
    FreeSpareBuffer();
}

}  // namespace

std::unique_ptr<HeapBlock> TakeBlock(std::size_t size) {
    if (std::unique_ptr<HeapBlock> kept = ExchangeSpare(nullptr)) {
        if (kept->Bytes().size() == size) {
            return kept;
        }
        GiveBackBlock(std::move(kept));
    }
    return std::make_unique<HeapBlock>(size);
}

void GiveBackBlock(std::unique_ptr<HeapBlock> block) {
    std::unique_ptr<HeapBlock> kept = ExchangeSpare(nullptr);
    const bool keptStays = kept && kept->Bytes().size() >= block->Bytes().size();
    ExchangeSpare(std::move(keptStays ? kept : block));
}

void FreeSpareBuffer() {
    ExchangeSpare(nullptr);
}

void StartSpareBufferTimer() {
    HANDLE started = nullptr;
    if (!CreateTimerQueueTimer(&started, nullptr, &SpareBufferTimerProc, nullptr, TimerPeriodMilliseconds,
                               TimerPeriodMilliseconds, WT_EXECUTEINTIMERTHREAD)) {
        ThrowLastError();
    }
    timer = started;
}

void StopSpareBufferTimer() {
    if (timer) {
        DeleteTimerQueueTimer(nullptr, std::exchange(timer, nullptr), INVALID_HANDLE_VALUE);
    }
    FreeSpareBuffer();
}

}  // namespace halvane
