/*
 * Reduces two ways of describing a turned or mirrored picture to one form, a transposition
 * followed by flips. A presentation state, when there is one, replaces the image's own turn and
 * flips instead of adding to them.
 */
#include "image/orientation.h"

namespace halvane {
namespace {

// PS3.3 C.10.6: the rotation is clockwise, and the flip follows it.
Orientation OrientationOf(const CMessage& presentation) {
    const int degrees = presentation.GetUS(tag::ImageRotation);
    const bool flipped = presentation.GetString(tag::ImageHorizontalFlip) == "Y";
    // The flip comes last, so it just reverses flipX: 90 degrees gives flipX and transposed, and
    // with the flip transposed alone.
    return {.flipX = flipped != (degrees == 90 || degrees == 180),
            .flipY = degrees == 180 || degrees == 270,
            .transposed = degrees == 90 || degrees == 270};
}

}  // namespace

Orientation OrientationOf(const DisplayState& state) {
    // Here the flips come before the turn, so a quarter turn exchanges their axes: Left with a
    // horizontal flip is a plain transposition.
    const bool horizontal = state.IsFlippedHorizontally();
    const bool vertical = state.IsFlippedVertically();
    switch (state.rotateState) {
        case DicomImageRotateState::Left:
            return {.flipX = vertical, .flipY = !horizontal, .transposed = true};
        case DicomImageRotateState::Half:
            return {.flipX = !horizontal, .flipY = !vertical};
        case DicomImageRotateState::Right:
            return {.flipX = !vertical, .flipY = horizontal, .transposed = true};
        default:
            return {.flipX = horizontal, .flipY = vertical};
    }
}

Orientation GetOrientationFlags(const ImageView& view) {
    const DisplayState& state = view.state;
    return state.presentation ? OrientationOf(*state.presentation) : OrientationOf(state);
}

}  // namespace halvane
