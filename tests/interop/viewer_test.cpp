#include <gtest/gtest.h>

#include "support/control_host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

TEST(ListeningViewer, ShowsWhatStorescuSendsAsDcmtkRendersIt) {
    constexpr Size Picture{100, 100};
    const TempFolder folder;
    const std::filesystem::path file = folder / "colours.dcm";
    ASSERT_EQ(RunPeer({"dcmdrle", SampleFile("SC_rgb_rle.dcm"), file}).status, 0);
    const ControlHost host(Create("DicomViewer"), {300, 300});
    const long port = FreePort();
    ASSERT_TRUE(host.control.Call("ListenSpecific", port, Loopback).Bool());

    const PeerResult sent = RunPeerPumping({"storescu", Loopback, std::to_string(port), file});
    ASSERT_EQ(sent.status, 0) << sent.output;
    host.control.Get("CurrentImage").Put("StretchToFit", false);

    ASSERT_EQ(RunPeer({"dcmj2pnm", "--write-raw-pnm", file, folder / "expected.ppm"}).status, 0);
    const std::vector<std::uint8_t> expected = ReadBytes(folder / "expected.ppm");
    auto sample = expected.end() - 3 * Picture.width * Picture.height;
    const Pixels screen = CaptureWindow(host.Window());
    for (int y = 0; y < Picture.height; ++y) {
        for (int x = 0; x < Picture.width; ++x, sample += 3) {
            ASSERT_EQ(screen.At(x, y), RGB(sample[0], sample[1], sample[2])) << "at " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace halvane::test
