/*
 * Gives the label enumerations their names and holds the few Label methods that aren't inline.
 * Each Describe overload is chosen by the type of its argument and ignores the value. It builds
 * its table on the first call and returns a reference to it that stays valid from then on.
 */
#include "image/labels/label.h"

namespace halvane {

const EnumDescription& Describe(LabelType) {
    using enum LabelType;
    static const EnumDescription description{
        "hvLabelType",
        {
            {"hvLabelText", Text},
            {"hvLabelEllipse", Ellipse},
            {"hvLabelRectangle", Rectangle},
            {"hvLabelLine", Line},
            {"hvLabelPolyLine", PolyLine},
            {"hvLabelPolygon", Polygon},
            {"hvLabelBitmap", Bitmap},
            {"hvLabelSpecial", Special},
            {"hvLabelArc", Arc},
            {"hvLabelInterpolated", Interpolated},
            {"hvLabelArrow", Arrow},
            {"hvLabelRuler", Ruler},
        },
    };
    return description;
}

// The middle row, 4 to 6, has no names here, though AdjustAlignment can produce it.
const EnumDescription& Describe(LabelAlignment) {
    using enum LabelAlignment;
    static const EnumDescription description{
        "hvLabelAlignment",
        {
            {"hvAlignLeft", Left},
            {"hvAlignCentre", Centre},
            {"hvAlignRight", Right},
            {"hvAlignBottomLeft", BottomLeft},
            {"hvAlignBottomCentre", BottomCentre},
            {"hvAlignBottomRight", BottomRight},
        },
    };
    return description;
}

// These are flags, so a label's value may be a sum that the table doesn't list: Box with
// AllHandles is 5.
const EnumDescription& Describe(SelectMode) {
    using enum SelectMode;
    static const EnumDescription description{
        "hvSelectMode",
        {
            {"hvSelectNone", None},
            {"hvSelectBox", Box},
            {"hvSelectBoxHandles", BoxHandles},
            {"hvSelectAllHandles", AllHandles},
            {"hvSelectLimitedEllipseHandles", LimitedEllipseHandles},
        },
    };
    return description;
}

// All is the sum of the eight single flags. Zero, a label's default, has no name.
const EnumDescription& Describe(ShadowType) {
    using enum ShadowType;
    static const EnumDescription description{
        "hvShadowType",
        {
            {"hvShadowTopLeft", TopLeft},
            {"hvShadowTop", Top},
            {"hvShadowTopRight", TopRight},
            {"hvShadowRight", Right},
            {"hvShadowBottomRight", BottomRight},
            {"hvShadowBottom", Bottom},
            {"hvShadowBottomLeft", BottomLeft},
            {"hvShadowLeft", Left},
            {"hvShadowAll", All},
        },
    };
    return description;
}

bool HasDirection(LabelType type) {
    using enum LabelType;
    // Selection marks these types with handles at two opposite corners instead of all round the
    // box. Polygon is not among them.
    return type == Line || type == Arrow || type == Ruler || type == PolyLine || type == Interpolated || type == Arc;
}

Rect Label::GetRect() const {
    // The size is rounded by itself, not the far edge: a left of 10.4 and a width of 5.4 give 10
    // and 5, so the right edge is 15 and not 16. A negative size keeps its sign, which tells a
    // line's direction.
    return Rect::At({Truncate(left + 0.5), Truncate(top + 0.5)}, {Truncate(width + 0.5), Truncate(height + 0.5)});
}

void Label::SetRect(const Rect& rect) {
    // Floats hold whole numbers exactly up to 16,777,216; larger ones may be rounded. The angle
    // and the points stay as they are.
    left = static_cast<float>(rect.left);
    top = static_cast<float>(rect.top);
    width = static_cast<float>(rect.Width());
    height = static_cast<float>(rect.Height());
}

}  // namespace halvane
