#pragma once

#include <vector>

#include "image/image_geometry.h"

namespace halvane {

/// The run of image pixels, along one axis, that make up one screen pixel.
struct Taps {
    int first = 0;
    /// They add up to 1.
    std::vector<double> weights;

    int End() const { return first + static_cast<int>(weights.size()); }
};

/// The separable resampling filter that a display state asks for at a zoom, with its unsharp mask folded in.
class FilterKernel {
public:
    FilterKernel(const DisplayState& state, AxisZoom zoom);

    bool IsPlainReplication() const;

    /// For the point that lies `position` pixels from the start of an axis of `length` pixels, of which there has to
    /// be one at least. The weight of taps beyond either end goes to the pixel at that end.
    Taps TapsAt(double position, int length) const;

private:
    bool Sharpens() const { return enhancement_ > 0; }
    /// For a point that lies a fraction `t` of a pixel beyond the second tap.
    std::vector<double> ComputeFilterWeights(double t) const;
    Taps Sharpened(const Taps& taps) const;

    FilterMode mode_;
    int tapCount_;
    double alpha_;
    int unsharpRadius_;
    double enhancement_;
};

}  // namespace halvane
