#pragma once

#include "image/image_view.h"

namespace halvane {

/// From stored to displayed: transpose first, then flip.
struct Orientation {
    bool flipX = false;
    bool flipY = false;
    bool transposed = false;

    bool operator==(const Orientation&) const = default;

    Size Apply(Size size) const { return transposed ? size.Transposed() : size; }

    // Points are on pixel edges, so a flip takes 0 to the width. `displayed` is the area's size after transposition.

    template <class T>
    BasicPoint<T> ToDisplayed(BasicPoint<T> point, Size displayed) const {
        return Flip(Transpose(point), displayed);
    }

    template <class T>
    BasicPoint<T> ToStored(BasicPoint<T> point, Size displayed) const {
        return Transpose(Flip(point, displayed));
    }

private:
    template <class T>
    BasicPoint<T> Transpose(BasicPoint<T> point) const {
        return transposed ? BasicPoint<T>{point.y, point.x} : point;
    }

    template <class T>
    BasicPoint<T> Flip(BasicPoint<T> point, Size area) const {
        return {flipX ? area.width - point.x : point.x, flipY ? area.height - point.y : point.y};
    }
};

Orientation GetOrientationFlags(const ImageView& view);
/// By the image's own turn and flips, whatever presentation state it has.
Orientation OrientationOf(const DisplayState& state);

}  // namespace halvane
