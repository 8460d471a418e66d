/*
 * Moves one component's row between a frame, planar or interleaved, and a buffer of 16-bit words.
 * PlaceOf turns component and row into a starting byte and a step, and LoadRow and StoreRow then
 * pick the copying loop for the sample size.
 */
#include "codec/lossless_rows.h"

#include <cstring>

namespace halvane {
namespace {

/// In bytes.
struct RowPlace {
    std::size_t start;
    std::size_t step;
};

RowPlace PlaceOf(const FrameLayout& layout, int component, int y) {
    const std::size_t size = layout.BytesPerSample();
    // With 100 columns, 50 rows, 3 two-byte samples, component 1 and row 2, interleaved data
    // starts at (200 * 3 + 1) * 2 = 1202 with step 6, planar data at (5000 + 200) * 2 = 10400 with
    // step 2.
    const std::size_t pixel = static_cast<std::size_t>(y) * layout.columns;
    if (layout.planar) {
        return {.start = (component * static_cast<std::size_t>(layout.PixelCount()) + pixel) * size, .step = size};
    }
    return {.start = (pixel * layout.samples + component) * size, .step = layout.samples * size};
}

template <class Sample>
void Gather(const std::uint8_t* from, std::size_t step, std::span<std::uint16_t> row) {
    for (std::size_t x = 0; x < row.size(); ++x) {
        Sample sample;
        // Copied bytewise because the frame need not be aligned for Sample.
        std::memcpy(&sample, from + x * step, sizeof sample);
        row[x] = sample;
    }
}

template <class Sample>
void Scatter(std::span<const std::uint16_t> row, int shift, std::uint8_t* to, std::size_t step) {
    for (std::size_t x = 0; x < row.size(); ++x) {
        // Bits shifted beyond the sample's width are lost; 0x0FFF with a shift of 4 is stored as
        // 0xFFF0.
        const auto sample = static_cast<Sample>(row[x] << shift);
        std::memcpy(to + x * step, &sample, sizeof sample);
    }
}

}  // namespace

void LoadRow(std::span<const std::uint8_t> frame, const FrameLayout& layout, int component, int y, std::uint16_t* row) {
    const auto [start, step] = PlaceOf(layout, component, y);
    const std::span<std::uint16_t> words(row, layout.columns);
    if (layout.BytesPerSample() == 1) {
        Gather<std::uint8_t>(&frame[start], step, words);
    } else if (step != sizeof *row) {
        Gather<std::uint16_t>(&frame[start], step, words);
    } else {
        // Two-byte samples lying side by side, as in planar or single-component frames, go in one
        // copy.
        std::memcpy(row, &frame[start], words.size_bytes());
    }
}

void StoreRow(std::span<std::uint8_t> frame, const FrameLayout& layout, int component, int y, const std::uint16_t* row,
              int shift) {
    const auto [start, step] = PlaceOf(layout, component, y);
    const std::span<const std::uint16_t> words(row, layout.columns);
    if (layout.BytesPerSample() == 1) {
        Scatter<std::uint8_t>(words, shift, &frame[start], step);
    } else if (step != sizeof *row || shift != 0) {
        Scatter<std::uint16_t>(words, shift, &frame[start], step);
    } else {
        // Needs a shift of 0 as well as adjacent samples, since a plain copy cannot shift.
        std::memcpy(&frame[start], row, words.size_bytes());
    }
}

}  // namespace halvane
