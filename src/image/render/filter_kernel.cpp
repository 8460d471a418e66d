/*
 * Works out which pixels along one axis make up a screen pixel, and with what weights. The
 * constructor settles the mode and the number of taps from the display state and the zoom. TapsAt
 * then places the taps, weighs them, sharpens them if asked and finally folds in those beyond the
 * ends of the axis.
 */
#include "image/render/filter_kernel.h"

#include <algorithm>
#include <cmath>

namespace halvane {
namespace {

constexpr int SplineTaps = 4;
/// No image has more rows or columns.
constexpr int MostTaps = 65535;

// One axis at zoom 1 or more makes the whole image count as magnified, so both axes share a mode.
FilterMode ChooseMode(const DisplayState& state, AxisZoom zoom) {
    if (zoom.x >= 1 || zoom.y >= 1) {
        return state.magnificationMode == FilterMode::Default ? FilterMode::Replicate : state.magnificationMode;
    }
    return state.minificationMode == FilterMode::Default ? FilterMode::MovingAverage : state.minificationMode;
}

int AveragingLength(const DisplayState& state, AxisZoom zoom) {
    if (state.filterLength > 0) {
        return state.filterLength;
    }
    // The axis that shrinks more sets the length for both: at a zoom of 0.3, 1 / 0.3 truncates to
    // 3 and gives 4 taps.
    return std::clamp(1 + Truncate(1 / std::min(zoom.x, zoom.y)), 1, MostTaps);
}

double FiniteOr(float value, float otherwise) {
    return std::isfinite(value) ? value : otherwise;
}

std::vector<double> Spline(double second, double third, double fourth) {
    // The first weight is what the others leave of 1, so the sum holds for any alpha.
    return {1 - second - third - fourth, second, third, fourth};
}

double Cube(double value) {
    return value * value * value;
}

Taps Confined(const Taps& taps, int length) {
    const auto inside = [length](int index) { return std::clamp(index, 0, length - 1); };
    Taps confined{.first = inside(taps.first)};
    confined.weights.resize(inside(taps.End() - 1) - confined.first + 1);
    for (int index = taps.first; index < taps.End(); ++index) {
        // Taps from -1 to 2 become 0 to 2, and the weights of -1 and 0 add up in the first. An
        // axis of one pixel gets the whole weight.
        confined.weights[inside(index) - confined.first] += taps.weights[index - taps.first];
    }
    return confined;
}

}  // namespace

// The number of taps depends on the mode, so mode_ has to stay declared before tapCount_. A NaN or
// infinity in the state would spread to all weights, hence the zeros in its place.
FilterKernel::FilterKernel(const DisplayState& state, AxisZoom zoom)
    : mode_(ChooseMode(state, zoom)),
      tapCount_(mode_ == FilterMode::MovingAverage ? AveragingLength(state, zoom) : SplineTaps),
      alpha_(FiniteOr(state.cubicSplineAlpha, 0)),
      unsharpRadius_(std::max<int>(state.unsharpLength, 0)),
      enhancement_(FiniteOr(state.unsharpEnhancement, 0)) {}

bool FilterKernel::IsPlainReplication() const {
    return mode_ != FilterMode::BSpline && mode_ != FilterMode::CubicSpline && mode_ != FilterMode::MovingAverage &&
           !Sharpens();
}

Taps FilterKernel::TapsAt(double position, int length) const {
    // Pixel centres lie at halves. For 4 taps, position 10.5 gives a start of 9 and a fraction of
    // 0, so the second tap is pixel 10 itself.
    const double start = position - tapCount_ / 2.0 + 0.5;
    const double first = std::floor(start);
    const Taps taps{Truncate(first), ComputeFilterWeights(start - first)};
    // Sharpening comes first, as it adds taps on both sides that may lie beyond the ends too.
    return Confined(Sharpens() ? Sharpened(taps) : taps, length);
}

std::vector<double> FilterKernel::ComputeFilterWeights(double t) const {
    const double t2 = t * t;
    const double t3 = Cube(t);
    switch (mode_) {
        case FilterMode::MovingAverage:
            return std::vector<double>(tapCount_, 1.0 / tapCount_);
        case FilterMode::CubicSpline:
            return Spline((alpha_ + 2) * t3 - (alpha_ + 3) * t2 + 1,
                          (2 * alpha_ + 3) * t2 - (alpha_ + 2) * t3 - alpha_ * t, alpha_ * (t2 - t3));
        // At t = 0 the weights are 1/6, 2/3, 1/6 and 0, so even a point on a pixel's centre is
        // smoothed. Replicating modes come here too when they are sharpened.
        default:
            return Spline(2 * Cube(t - 1) / 3 + Cube(2 - t) / 6, Cube(t + 1) / 6 - 2 * t3 / 3, t3 / 6);
    }
}

// Each weight gains its excess over the mean of its neighbourhood, which is kept as a running sum.
Taps FilterKernel::Sharpened(const Taps& taps) const {
    const auto weightAt = [&](int index) {
        return index >= taps.first && index < taps.End() ? taps.weights[index - taps.first] : 0;
    };
    Taps sharpened{.first = taps.first - unsharpRadius_};
    double neighbourhood = 0;
    for (int index = sharpened.first; index < taps.End() + unsharpRadius_; ++index) {
        // With radius 1 and enhancement 1, a lone weight of 1 becomes -1/3, 5/3, -1/3. The
        // excesses cancel out, so the sum stays 1.
        neighbourhood += weightAt(index + unsharpRadius_) - weightAt(index - unsharpRadius_ - 1);
        const double excess = weightAt(index) - neighbourhood / (2 * unsharpRadius_ + 1);
        sharpened.weights.push_back(weightAt(index) + enhancement_ * excess);
    }
    return sharpened;
}

}  // namespace halvane
