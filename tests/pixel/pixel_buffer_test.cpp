/*
 * Checks the bounds and lifetime of pixel buffers and the reuse of a released block.
 */
#include "pixel/pixel_buffer.h"

#include <gtest/gtest.h>

#include "pixel/images.h"
#include "pixel/spare_block.h"
#include "platform/scope_exit.h"
#include "support/host.h"

namespace halvane::test {
namespace {

TEST(PixelBuffer, ASliceKeepsItsBlockAndStaysInsideIt) {
    const CPixelBufferPtr slice = CPixelBuffer::CopyOf(Bytes{1, 2, 3, 4})->Slice(1, 2);
    // Had the slice not kept its block, this request could reuse and zero it.
    CPixelBuffer::AllocateZeroed(4);
    EXPECT_EQ(BytesIn(slice), (Bytes{2, 3}));
    EXPECT_EQ(ErrorOf([&] { slice->Slice(1, 2); }), Error::ShortPixelData);
    // Offset plus size would wrap round to 1 and seem to fit.
    EXPECT_EQ(ErrorOf([&] { slice->Slice(UINT64_MAX, 2); }), Error::ShortPixelData);
    EXPECT_EQ(ErrorOf([] { CPixelBuffer::Allocate(std::uint64_t{1} << 32); }), Error::MemoryLimitExceeded);
}

TEST(PixelBuffer, TheLargestBlockReleasedServesTheNextRequestOfItsSize) {
    // The timer could otherwise free the spare block between two steps.
    StopSpareBufferTimer();
    const ScopeExit restart(&StartSpareBufferTimer);
    const Bytes marked(2000, 0xA5);
    CPixelBuffer::Allocate(1000);
    CPixelBuffer::CopyOf(marked);
    // Neither 1999 nor 2001 bytes may use up the marked block of 2000.
    CPixelBuffer::AllocateZeroed(1999);
    const CPixelBufferPtr larger = CPixelBuffer::AllocateZeroed(2001);
    EXPECT_EQ(BytesIn(CPixelBuffer::Allocate(2000)), marked);
    EXPECT_EQ(BytesIn(CPixelBuffer::AllocateZeroed(2000)), Bytes(2000));
}

}  // namespace
}  // namespace halvane::test
