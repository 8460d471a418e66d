#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/message.h"
#include "data/stream.h"

// The native form of Pixel Data in a stream (PS3.5 8.1.1 and 8.2).

namespace halvane {

VR NativeVR(const CMessage& owner);

/// The product, or the largest number when that is too large.
std::uint64_t SizeOfFrames(std::uint64_t frameSize, int frames);

/// The even length of a value of that size. Raises when a length field cannot hold it.
std::uint32_t NativeLength(std::uint64_t size);

/// The unit in which the value's bytes are reversed in that coding; 1 for none. It goes by the VR alone: OW is
/// 16-bit words, be the samples in them of 8 bits or of 32 (PS3.5 7.3 and Annex D).
std::size_t SwapUnit(VR vr, Coding coding);

/// Takes a value's little-endian bytes in blocks of any size.
class NativeWriter {
public:
    NativeWriter(CAssociationBase& stream, std::size_t swapUnit) : stream_(stream), swapUnit_(swapUnit) {}

    void Write(std::span<const std::uint8_t> bytes);
    /// Pads the value to an even length.
    void Finish();

private:
    void WriteSwapped();

    CAssociationBase& stream_;
    std::size_t swapUnit_;
    std::vector<std::uint8_t> unswapped_;
    std::uint64_t size_ = 0;
};

}  // namespace halvane
