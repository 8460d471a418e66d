/*
 * Lets a test of the rendering stages state an image as plain numbers and read the result as
 * numbers. The constructor packs the samples into a message, a test then changes state directly,
 * and Rendered draws an area with the settings of that moment. Each render has a cache of its own,
 * so no earlier result can show through.
 */
#pragma once

#include <vector>

#include "image/render/render.h"
#include "pixel/images.h"

namespace halvane::test {

using Numbers = std::vector<int>;
using Words = std::vector<std::uint16_t>;

/// A small image for the stages of rendering, whose results come back as numbers.
struct StageImage {
    SmartPtr<CMessage> message;
    DisplayState state;

    /// As many frames as there are samples for.
    StageImage(const FrameLayout& layout, const Numbers& samples, const char* photometric = "MONOCHROME2")
        : message(Described(layout, static_cast<int>(samples.size() / layout.SampleCount()), photometric)) {
        Bytes bytes;
        for (const int sample : samples) {
            for (int byte = 0; byte < layout.BytesPerSample(); ++byte) {
                // Low byte first: 0x1234 in 16 bits becomes 0x34, 0x12.
                bytes.push_back(static_cast<std::uint8_t>(sample >> 8 * byte));
            }
        }
        SetBitsStored(layout.bitsAllocated);
        WithPixels(message, bytes);
    }

    // It is const because it changes the message behind the pointer, so it also works on a const
    // StageImage.
    void SetBitsStored(int bits) const {
        message->AddUS(tag::BitsStored, bits);
        message->AddUS(tag::HighBit, bits - 1);
    }

    ImageView View() const { return {*message, state}; }

    /// The samples of an area, through no lookup stage.
    Numbers Rendered(const Rect& area, OutputFormat format = OutputFormat::Grey8, AxisZoom zoom = {},
                     int outputBits = 8) const {
        const bool wide = format == OutputFormat::Grey16;
        const bool colour = format == OutputFormat::Rgb || format == OutputFormat::Bgr;
        // Grey16 gives one number per pixel from two bytes, Rgb and Bgr give three numbers. Any
        // other format gets one byte per pixel, so formats that need more don't fit here.
        const int step = wide ? 2 : colour ? 3 : 1;
        Bytes bytes(area.Width() * area.Height() * step);
        RenderCache cache;
        Render(View(), cache,
               {.target = {format, area, bytes.data(), area.Width() * step, step},
                .zoom = zoom,
                .stages = LookupStages::None,
                .outputBits = outputBits,
                .wholeTarget = true});
        Numbers samples;
        for (std::size_t index = 0; index < bytes.size(); index += wide ? 2 : 1) {
            samples.push_back(wide ? MAKEWORD(bytes[index], bytes[index + 1]) : bytes[index]);
        }
        return samples;
    }
};

}  // namespace halvane::test
