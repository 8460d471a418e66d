#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/host.h"
#include "support/network.h"
#include "support/resource_use.h"

namespace halvane::test {
namespace {

/// HALVANE_ROUNDS=10000 is the full run.
int RoundCount() {
    const char* rounds = std::getenv("HALVANE_ROUNDS");
    return rounds ? LeadingInteger(rounds) : 300;
}

struct ResourceUse {
    int gdiObjects = CountGdiObjects();
    int handles = CountKernelHandles();
    std::size_t heap = HeapBytes();
    std::size_t committed = CommittedBytes();
};

std::ostream& operator<<(std::ostream& stream, const ResourceUse& use) {
    return stream << use.gdiObjects << " GDI objects, " << use.handles << " handles, " << use.heap
                  << " bytes in heaps, " << use.committed << " committed";
}

void RunRounds(int count, const PeerServer& store) {
    const char* const samples[] = {"CT_small.dcm", "MR_small_RLE.dcm", "SC_rgb_jpeg_dcmtk.dcm"};
    for (int round = 0; round < count; ++round) {
        const Value image = Create("DicomImages").Call("ReadFile", SampleFile(samples[round % 3]).wstring());
        image.Get("Labels").Call("AddNew").Put("Text", "Left");
        image.Call("Picture");
        image.Call("Capture", true);
        ASSERT_EQ(image.Call("Send", Loopback, store.Port(), "CALLING", "CALLED").Long(), 0);
    }
}

TEST(Endurance, ReadingRenderingAndSendingLeaveMemoryHandlesAndGdiObjectsFlat) {
    // The smallest block lost in every round exceeds the first; a page lost in every round, the second.
    constexpr std::size_t HeapSlack = 2048;
    constexpr std::size_t CommittedSlack = 1 << 20;
    const int rounds = RoundCount();
    const PeerServer store({"storescp", "--ignore", "--accept-all"});

    RunRounds(30, store);
    const ResourceUse before;
    RunRounds(rounds, store);
    const ResourceUse after;
    std::cout << "Before: " << before << "\nAfter " << rounds << " rounds: " << after << '\n';

    EXPECT_LE(after.gdiObjects, before.gdiObjects);
    EXPECT_LE(after.handles, before.handles);
    EXPECT_LE(after.heap, before.heap + HeapSlack);
    EXPECT_LE(after.committed, before.committed + CommittedSlack);
}

}  // namespace
}  // namespace halvane::test
