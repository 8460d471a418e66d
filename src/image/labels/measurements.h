#pragma once

#include <string>
#include <vector>

#include "image/labels/dicom_label.h"

// What a tied label measures of its image. Zoom, scroll and orientation play no part.

namespace halvane {

/// Whether the label's type encloses pixels to be measured.
bool HasArea(const Label& label);

/// The rescaled values of the label's pixels in the current frame, in reading order. Raises Error::RoiNeedsMonochrome.
std::vector<float> GetRoiValues(const DicomLabel& label);

/// All zero for no pixels.
struct RoiStatistics {
    float mean = 0;
    /// Of a sample: the divisor is one less than the count.
    float standardDeviation = 0;
    float minimum = 0;
    float maximum = 0;
};

/// A label without an area needs no image.
RoiStatistics GetRoiStatistics(const DicomLabel& label);

float GetRoiArea(const DicomLabel& label);
float GetRoiLength(const DicomLabel& label);
std::string GetRoiDistanceUnits(const DicomLabel& label);

/// The label's pixels whose values lie between the two, both included.
std::vector<Point> FindPixelsInRange(const DicomLabel& label, float minimum, float maximum);

}  // namespace halvane
