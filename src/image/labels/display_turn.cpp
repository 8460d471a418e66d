#include "image/labels/display_turn.h"

namespace halvane {

DisplayTurn DisplayTurn::Of(const ImageView& view) {
    const Orientation shown = GetOrientationFlags(view);
    // The image's own steps while they give what is shown: under a state from elsewhere, or once the image has been
    // turned since its own state was made, there is only the orientation to go by.
    if (view.state.LaysOutLabelsByPresentation() || OrientationOf(view.state) != shown) {
        return WithoutVerticalFlip(shown);
    }
    const DicomImageRotateState rotate = view.state.rotateState;
    const bool horizontal = view.state.IsFlippedHorizontally();
    const bool vertical = view.state.IsFlippedVertically();
    return {.quarters = rotate == DicomImageRotateState::Right  ? 1
                        : rotate == DicomImageRotateState::Half ? 2
                        : rotate == DicomImageRotateState::Left ? 3
                                                                : 0,
            .flipX = shown.transposed ? vertical : horizontal,
            .flipY = shown.transposed ? horizontal : vertical};
}

DisplayTurn DisplayTurn::WithoutVerticalFlip(const Orientation& shown) {
    return {.quarters = (shown.flipY ? 2 : 0) + (shown.transposed ? 1 : 0),
            .flipX = (shown.flipX != shown.flipY) != shown.transposed};
}

}  // namespace halvane
