#pragma once

#include <string>

#include "data/message.h"
#include "platform/geometry.h"

namespace halvane {

/// The size of one stored pixel, for measurements.
struct MeasureSpacing {
    float x = 0;
    float y = 0;
    /// In the configured language.
    std::string units;
    /// The sizes are millimetres.
    bool physical = false;
};

/// For a measurement between the corners of `area`, in image pixels. One pixel by one when the image doesn't say; all
/// zero within an ultrasound region whose axes are not both lengths.
MeasureSpacing GetMeasureSpacing(const CMessage& image, const Rect& area);

}  // namespace halvane
