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

bool IsFlat(const ResourceUse& before, const ResourceUse& after) {
    // The smallest block lost in every round exceeds the first; a page lost in every round, the second.
    constexpr std::size_t HeapSlack = 2048;
    constexpr std::size_t CommittedSlack = 1 << 20;
    return after.gdiObjects <= before.gdiObjects && after.handles <= before.handles &&
           after.heap <= before.heap + HeapSlack && after.committed <= before.committed + CommittedSlack;
}

TEST(Endurance, ReadingRenderingAndSendingLeaveMemoryHandlesAndGdiObjectsFlat) {
    const int rounds = RoundCount();
    const PeerServer store({"storescp", "--ignore", "--accept-all"});

    RunRounds(30, store);
    ResourceUse before;
    // A leak grows in every try. A rise that happens once, such as a thread that the system's pool adds on a busy
    // machine, is gone from the second.
    constexpr int Tries = 2;
    for (int trial = 1; trial <= Tries; ++trial) {
        RunRounds(rounds, store);
        const ResourceUse after;
        std::cout << "Before: " << before << "\nAfter " << rounds << " rounds: " << after << '\n';
        if (IsFlat(before, after)) {
            return;
        }
        before = after;
    }
    ADD_FAILURE() << "Memory, handles or GDI objects grew in each of " << Tries << " tries";
}

}  // namespace
}  // namespace halvane::test
