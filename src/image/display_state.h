#pragma once

#include <array>

#include "com/ole_colour.h"
#include "data/message.h"
#include "image/grey.h"
#include "image/render/simple_palette.h"

namespace halvane {

/// Which two axes of the volume (columns, rows, frames) are shown, the horizontal one first.
enum class DicomImagePlane : short { Simple, XY, XZ, YX, YZ, ZX, ZY };
enum class DicomImageFlipState : short { Normal, Horizontal, Vertical, Both };
enum class DicomImageRotateState : short { Normal, Left, Half, Right };
enum class FilterMode : long {
    Default,
    Replicate,
    BSpline,
    CubicSpline,
    MovingAverage,
    CustomValues,
    CustomDLL,
    EdgeEnhance,
};

const EnumDescription& Describe(DicomImagePlane);
const EnumDescription& Describe(DicomImageFlipState);
const EnumDescription& Describe(DicomImageRotateState);
const EnumDescription& Describe(FilterMode);

/// Pseudo-colour, applied after the grey-scale stages.
struct ColourTable {
    CSimplePalettePtr red;
    CSimplePalettePtr green;
    CSimplePalettePtr blue;
    /// The three channels are equal.
    bool grey = true;

    bool IsSet() const { return !red.IsIdentity() || !green.IsIdentity() || !blue.IsIdentity(); }
};

/// For the overlay groups 6000 to 601E.
struct OverlayState {
    static constexpr int Count = 16;
    static std::uint16_t GroupOf(int index) { return tag::OverlayData.group + 2 * index; }

    bool visible = false;
    OleColour colour{White};
};

/// Everything besides its data set that decides how an image looks. Hosts set most of it to whatever they like, so
/// whoever reads a field has to be ready for any value.
struct DisplayState {
    /// From 1.
    int frame = 1;

    long level = 128;
    /// Negative for an inverted grey scale.
    long width = 256;
    // Which item of each LUT sequence applies; 0 for none.
    short modalityLUT = 1;
    short voiLUT = 1;
    short presentationLUT = 1;
    ColourTable colourTable;

    float zoom = 1;
    bool stretchToFit = true;
    long scrollX = 0;
    long scrollY = 0;
    DicomImageFlipState flipState = DicomImageFlipState::Normal;
    DicomImageRotateState rotateState = DicomImageRotateState::Normal;

    DicomImagePlane plane = DicomImagePlane::Simple;
    long position = 0;
    float hingeX = 0;
    float hingeY = 0;

    FilterMode magnificationMode = FilterMode::Default;
    FilterMode minificationMode = FilterMode::Default;
    float cubicSplineAlpha = -0.75F;
    short filterLength = 0;
    short unsharpLength = 5;
    float unsharpEnhancement = 0;

    short mask = 1;
    long maskFrame = 0;

    std::array<OverlayState, OverlayState::Count> overlays;

    bool showLabels = true;
    short borderWidth = 0;
    short borderStyle = PS_SOLID;
    OleColour borderColour{White};

    // A place of its own in the viewer, in thousandths of the display area.
    short left = 0;
    short top = 0;
    short right = 0;
    short bottom = 0;

    /// A grayscale softcopy presentation state, which overrides much of the above; null for none.
    SmartPtr<CMessage> presentation;
    /// The presentation state was made from this display, and its annotations are copies of the image's labels: those
    /// are drawn in their place, as they were drawn before.
    bool presentationHoldsLabels = false;

    /// The defaults, as the module's settings amend them.
    static DisplayState Initial();

    // Along the stored axes.
    bool IsFlippedHorizontally() const { return (static_cast<int>(flipState) & 1) != 0; }
    bool IsFlippedVertically() const { return (static_cast<int>(flipState) & 2) != 0; }

    bool HasOwnPlacement() const { return left != 0 || bottom != 0 || right != 0; }
    /// Whether labels are laid out in the display that a presentation state describes, rather than as the image's own
    /// turns and flips move them.
    bool LaysOutLabelsByPresentation() const { return presentation && !presentationHoldsLabels; }
};

}  // namespace halvane
