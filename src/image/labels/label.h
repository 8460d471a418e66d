#pragma once

#include <string>
#include <vector>

#include "com/ole_colour.h"
#include "image/grey.h"
#include "platform/geometry.h"

namespace halvane {

enum class LabelType : short {
    Text,
    Ellipse,
    Rectangle,
    Line,
    PolyLine,
    Polygon,
    Bitmap,
    Special,
    Arc,
    Interpolated,
    Arrow,
    Ruler,
};

/// Whether the type runs from one corner of its rectangle to the other.
bool HasDirection(LabelType type);

/// What a label that scales with its cell takes the cell's size to be.
constexpr Size ThousandthsOfCell{1000, 1000};

/// Bits 0 and 1 are the horizontal position, bits 2 and 3 the vertical one.
enum class LabelAlignment : short {
    Left = 0,
    Centre = 1,
    Right = 2,
    BottomLeft = 8,
    BottomCentre = 9,
    BottomRight = 10
};
/// Flags.
enum class SelectMode : long { None = 0, Box = 1, BoxHandles = 2, AllHandles = 4, LimitedEllipseHandles = 8 };
/// Flags, clockwise from the top-left corner.
enum class ShadowType : short {
    TopLeft = 1,
    Top = 2,
    TopRight = 4,
    Right = 8,
    BottomRight = 16,
    Bottom = 32,
    BottomLeft = 64,
    Left = 128,
    All = 255,
};

const EnumDescription& Describe(LabelType);
const EnumDescription& Describe(LabelAlignment);
const EnumDescription& Describe(SelectMode);
const EnumDescription& Describe(ShadowType);

/// The geometry and style of one annotation. Hosts set all of it to whatever they like, so whoever reads a field has to
/// be ready for any value, infinities included.
///
/// Positions are image pixels when the label is tied to its image; otherwise device pixels from the corner of the cell
/// or, with `scaleWithCell`, thousandths of the cell.
struct Label {
    LabelType type = LabelType::Text;
    bool visible = true;
    bool imageTied = false;
    bool scaleWithCell = false;

    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    /// In degrees, clockwise.
    float angle = 0;
    std::vector<Point> points;

    std::wstring text;
    LabelAlignment alignment = LabelAlignment::Left;
    short margin = 2;
    bool autoSize = false;
    bool showTextBox = false;
    bool scaleFontSize = true;
    bool rotateTextWithImage = false;
    /// Where automatically sized text was last drawn, in the label's coordinates.
    Rect textBox = {};

    long anchorX = 0;
    long anchorY = 0;
    bool anchorImageTied = false;
    bool showAnchor = false;

    OleColour foreColour{White};
    OleColour backColour{0};
    bool transparent = true;
    bool xorMode = false;
    bool outline = false;
    /// -1 for none, any other negative value for solid, otherwise a GDI hatch style.
    short backStyle = -1;
    short lineStyle = PS_SOLID;
    float lineWidth = 0;
    ShadowType shadow = {};

    SelectMode selectMode = SelectMode::None;
    OleColour selectColour{White};

    bool IsTextType() const { return type == LabelType::Text || type == LabelType::Special; }

    /// Rounded to whole units, and not normalised.
    Rect GetRect() const;
    void SetRect(const Rect& rect);
};

}  // namespace halvane
