#pragma once

#include "image/orientation.h"

namespace halvane {

/// An image's orientation as the steps that led to it: a turn, and then flips of the turned picture. Text that follows
/// the image needs these, since it can be turned but is never mirrored.
struct DisplayTurn {
    /// Clockwise, 0 to 3.
    int quarters = 0;
    bool flipX = false;
    bool flipY = false;

    static DisplayTurn Of(const ImageView& view);
    /// As a presentation state has it (PS3.3 C.10.6).
    static DisplayTurn WithoutVerticalFlip(const Orientation& shown);

    bool IsMirrored() const { return flipX != flipY; }
    /// An angle in the flipped picture, for one before the flips.
    double Mirror(double degrees) const { return IsMirrored() ? -degrees : degrees; }
};

}  // namespace halvane
