#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Decoded frames are large, and are made and dropped in quick succession. Of the blocks given back the largest is kept,
// for a short while, for the next frame of that size.

namespace halvane {

/// Memory that is not cleared.
class HeapBlock {
public:
    explicit HeapBlock(std::size_t size) : data_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}
    std::span<std::uint8_t> Bytes() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_;
};

/// The spare block if it has just that size, or else a new one.
std::unique_ptr<HeapBlock> TakeBlock(std::size_t size);
void GiveBackBlock(std::unique_ptr<HeapBlock> block);
void FreeSpareBuffer();

/// Frees the spare block every two seconds, whether or not the host has a message loop.
void StartSpareBufferTimer();
/// Waits for the timer, so not under the loader lock; any thread will do. Frees the spare block.
void StopSpareBufferTimer();

}  // namespace halvane
