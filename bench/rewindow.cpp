// Times the change of an image's window, and a memcpy of its frame by turns with it. Prints both, in seconds, for each
// round.
//
//     bench_rewindow <image> <rounds>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/sources.h"
#include "image/dicom_image.h"
#include "module/application.h"

namespace halvane {
namespace {

double Seconds(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Measure(const std::wstring& fileName, int rounds) {
    const CDispPtr<DicomImage> image = Make<DicomImage>(ReadDataSetFile(fileName));
    const FrameLayout layout = image->Message()->GetFrameLayout();
    const CPixelBufferPtr frame = GetFrameBuffer(*image->Message(), 1);

    // Both buffers exist before the first round, so neither timing includes their allocation. The
    // picture takes one byte for each pixel: 512 x 512 makes 262,144.
    std::vector<std::uint8_t> copy(frame->Size());
    std::vector<std::uint8_t> picture(layout.PixelCount());
    const Canvas target{OutputFormat::Grey8, {0, 0, layout.columns, layout.rows}, picture.data(), layout.columns, 1};

    for (int round = 0; round < rounds; ++round) {
        const double rendering = Seconds([&] {
            // A new level in each round gives the renderer a window that the round before did not
            // have. After ten rounds the level is ten higher.
            ++image->State().level;
            image->Redraw({.appearance = true});
            Render(image->View(), image->Cache(), {.target = target});
        });
        // The destination was sized from the frame, so this moves the whole frame once.
        const double copying = Seconds([&] { std::memcpy(copy.data(), frame->Bytes().data(), copy.size()); });
        std::printf("%.7f %.7f\n", rendering, copying);
    }
}

}  // namespace
}  // namespace halvane

int wmain(int count, wchar_t** arguments) {
    if (count != 3) {
        std::fputs("usage: bench_rewindow <image> <rounds>\n", stderr);
        return EXIT_FAILURE;
    }
    // The lock needs a name: a temporary would be gone at the end of this statement, before
    // Measure has run.
    const halvane::ModuleLock running = halvane::Application().Start();
    halvane::Measure(arguments[1], std::stoi(arguments[2]));
    return EXIT_SUCCESS;
}
