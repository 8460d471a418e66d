#include "image/display_state.h"

#include "frame/settings.h"

namespace halvane {

const EnumDescription& Describe(DicomImagePlane) {
    using enum DicomImagePlane;
    static const EnumDescription description{
        "DicomImagePlane",
        {
            {"hvPlaneSimple", Simple},
            {"hvPlaneXY", XY},
            {"hvPlaneXZ", XZ},
            {"hvPlaneYX", YX},
            {"hvPlaneYZ", YZ},
            {"hvPlaneZX", ZX},
            {"hvPlaneZY", ZY},
        },
    };
    return description;
}

const EnumDescription& Describe(DicomImageFlipState) {
    using enum DicomImageFlipState;
    static const EnumDescription description{
        "DicomImageFlipState",
        {
            {"hvFlipNormal", Normal},
            {"hvFlipHorizontal", Horizontal},
            {"hvFlipVertical", Vertical},
            {"hvFlipBoth", Both},
        },
    };
    return description;
}

const EnumDescription& Describe(DicomImageRotateState) {
    using enum DicomImageRotateState;
    static const EnumDescription description{
        "DicomImageRotateState",
        {
            {"hvRotateNormal", Normal},
            {"hvRotateLeft", Left},
            {"hvRotate180", Half},
            {"hvRotateRight", Right},
        },
    };
    return description;
}

const EnumDescription& Describe(FilterMode) {
    using enum FilterMode;
    static const EnumDescription description{
        "hvFilterMode",
        {
            {"hvFilterDefault", Default},
            {"hvFilterReplicate", Replicate},
            {"hvFilterBSpline", BSpline},
            {"hvFilterCubicSpline", CubicSpline},
            {"hvFilterMovingAverage", MovingAverage},
            {"hvFilterCustomValues", CustomValues},
            {"hvFilterCustomDLL", CustomDLL},
            {"hvFilterEdgeEnhance", EdgeEnhance},
        },
    };
    return description;
}

DisplayState DisplayState::Initial() {
    DisplayState state;
    if (GetRegFlag("NoSmoothing", false)) {
        state.magnificationMode = FilterMode::Replicate;
        state.minificationMode = FilterMode::Replicate;
    }
    return state;
}

}  // namespace halvane
