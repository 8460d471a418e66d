#include "platform/global_memory.h"

#include <gtest/gtest.h>

namespace halvane::test {
namespace {

TEST(GlobalMemory, FixedAndMovableBlocksAreLockedWhileTheViewLives) {
    for (const UINT kind : {GMEM_FIXED, GMEM_MOVEABLE}) {
        for (const std::size_t size : {100, 5 << 20}) {
            const GlobalMemory block(GlobalAlloc(kind, size));
            EXPECT_EQ(LockedGlobalMemory(block.get()).Bytes().size(), size);
            EXPECT_EQ(GlobalFlags(block.get()) & GMEM_LOCKCOUNT, 0U);
        }
    }
}

TEST(GlobalMemory, WhatIsNoBlockHasNoBytes) {
    alignas(16) char onTheStack[64] = {};
    GlobalMemory block = AllocateGlobalMemory(100);
    const HGLOBAL freed = block.get();
    block.reset();
    for (const HGLOBAL handle : {HGLOBAL{}, HGLOBAL(1), HGLOBAL(0x1008), HGLOBAL(0x12340), HGLOBAL(-1), freed,
                                 HGLOBAL(onTheStack + 16), HGLOBAL(onTheStack + 8)}) {
        EXPECT_TRUE(LockedGlobalMemory(handle).Bytes().empty()) << handle;
    }
}

}  // namespace
}  // namespace halvane::test
