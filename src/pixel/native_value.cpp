/*
 * Turns little-endian pixel bytes into an element's value: the helpers settle its VR, even length
 * and swap unit, and NativeWriter streams the bytes, swapped where needed, until Finish completes
 * them.
 */
#include "pixel/native_value.h"

#include <algorithm>

#include "codec/bytes.h"
#include "frame/error.h"

namespace halvane {
namespace {

// The highest even length; 0xFFFFFFFF stands for an undefined one.
constexpr std::uint64_t LongestValue = 0xFFFFFFFE;
/// A multiple of every swap unit.
constexpr std::size_t SwapBlockSize = 256 << 10;

}  // namespace

VR NativeVR(const CMessage& owner) {
    return owner.GetBitsAllocated() <= 8 ? VR::OB : VR::OW;
}

std::uint64_t SizeOfFrames(std::uint64_t frameSize, int frames) {
    std::uint64_t size = 0;
    // Saturating instead of wrapping lets NativeLength refuse the result.
    return __builtin_mul_overflow(frameSize, frames, &size) ? UINT64_MAX : size;
}

std::uint32_t NativeLength(std::uint64_t size) {
    if (size > LongestValue) {
        ThrowDicomErrorText("Pixel data is too long to be used in uncompressed format (> 4Gbyte)");
    }
    // This cannot overflow: the largest odd size let through, 0xFFFFFFFD, gives 0xFFFFFFFE.
    return static_cast<std::uint32_t>(size + size % 2);
}

std::size_t SwapUnit(VR vr, Coding coding) {
    return coding.bigEndian ? TraitsOf(vr).swapSize : 1;
}

void NativeWriter::Write(std::span<const std::uint8_t> bytes) {
    size_ += bytes.size();
    if (swapUnit_ == 1) {
        stream_.Write(bytes);
        return;
    }
    while (!bytes.empty()) {
        const auto part = bytes.first(std::min(bytes.size(), SwapBlockSize - unswapped_.size()));
        unswapped_.insert(unswapped_.end(), part.begin(), part.end());
        bytes = bytes.subspan(part.size());
        if (unswapped_.size() == SwapBlockSize) {
            WriteSwapped();
        }
    }
}

void NativeWriter::Finish() {
    if (size_ % 2 == 1) {
        Write(BytesOf(std::uint8_t{0}));
    }
    // Bytes short of a full block are still waiting here; without this the value would lose its
    // end.
    if (!unswapped_.empty()) {
        WriteSwapped();
    }
}

void NativeWriter::WriteSwapped() {
    SwapBytes(unswapped_, swapUnit_);
    stream_.Write(unswapped_);
    unswapped_.clear();
}

}  // namespace halvane
