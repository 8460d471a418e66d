/*
 * Draws a label's text, with its box and anchor line, and works out which text is shown and how it
 * is aligned. DrawLabelText runs DrawLines first, because the rectangle that the text took is what
 * the later steps need. For automatically sized text that rectangle also goes back into the
 * label's state, where hit tests read it. The rotation is in the DC only while DrawLines runs, so
 * the anchor line works out rotated points for itself.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "image/dicom_image.h"
#include "image/labels/draw_label.h"
#include "image/labels/label_pass.h"
#include "image/labels/text_layout.h"
#include "image/orientation_marker.h"
#include "platform/system_error.h"
#include "platform/text.h"

namespace halvane {
namespace {

// In ten-thousandths of a point. Below one pixel GDI would choose a size of its own.
constexpr int MinFontSize = 7'500;
// A thousand points, which bounds the size however far the image is zoomed in.
constexpr int MaxFontSize = 10'000'000;

/// How many halves of the spare room lie before the text, along each axis.
struct Halves {
    int x;
    int y;

    static Halves Of(LabelAlignment alignment) {
        const int bits = static_cast<int>(alignment);
        // BottomCentre is 9, or binary 1001, and gives x = 1 and y = 2. Hosts can set both bits of
        // a pair, and that 3 is taken as 2.
        return {std::min(bits & 3, 2), std::min(bits >> 2 & 3, 2)};
    }
};

CInterfacePtr<IFont> ScaledFont(const LabelPass& pass) {
    CInterfacePtr<IFont> font;
    // A copy is resized, since scaling the label's own font would change the label and add up from
    // one drawing to the next.
    Check(pass.object.Font().Clone(font.Receive()));
    CY size{};
    Check(font->get_Size(&size));
    const double scale = pass.label.scaleFontSize ? pass.space.Scale() : 1;
    // At a scale of 2, 12 points go from 120,000 to 240,000; at 0.05 they would be 6,000 and are
    // raised to the minimum.
    size.int64 = std::clamp(Truncate(static_cast<double>(size.int64) * scale), MinFontSize, MaxFontSize);
    Check(font->put_Size(size));
    return font;
}

Halves AlignmentOf(const LabelPass& pass) {
    const Label& label = pass.label;
    // Without an image AdjustAlignment applies no flip or turn, so the alignment then refers to
    // the screen.
    const bool followsImage = label.imageTied && pass.image && !pass.image->State().LaysOutLabelsByPresentation();
    return Halves::Of(AdjustAlignment(label, label.alignment, followsImage ? pass.image : nullptr));
}

int TextWidth(HDC dc, std::wstring_view text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

/// Gives the room that the text took, which is all of the label's but for the margin unless it is sized automatically.
Rect DrawLines(const LabelPass& pass) {
    const Label& label = pass.label;
    const CInterfacePtr<IFont> font = ScaledFont(pass);
    HFONT handle = nullptr;
    Check(font->get_hFont(&handle));

    const HDC dc = pass.dc;
    // Declared after the font, which owns the handle: the DC is restored, and the handle
    // deselected, before the font is released.
    const SavedDC saved(dc);
    SelectObject(dc, handle);
    SetTextColor(dc, pass.colour);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);  // not every device finds the top of rotated text
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);

    Rect room = pass.rect.Inflated(-label.margin);
    const std::wstring text = GetShownText(label, pass.image);
    // The lines are measured through the DC, so the font has to be selected by now.
    const TextLayout layout = LayOutText(text, room.Width(), metrics.tmHeight, std::bind_front(TextWidth, dc));
    const Halves alignment = AlignmentOf(pass);
    // With 200 pixels of room and text 80 wide, centring indents by 60 and right alignment by 120.
    // Text larger than the room gives a negative indent, which lets an automatically sized box
    // grow past the label's rectangle on the side away from its alignment.
    const Point indent{(room.Width() - layout.size.width) * alignment.x / 2,
                       (room.Height() - layout.size.height) * alignment.y / 2};
    if (label.autoSize) {
        room = Rect::At(room.TopLeft() + indent, layout.size);
    }

    pass.rotation.Select(dc);
    // The box comes before the lines, as its fill would cover them.
    if (label.showTextBox) {
        const Rect box = (label.autoSize ? room : pass.rect).Inflated(label.margin);
        Rectangle(dc, box.left, box.top, box.right, box.bottom);
    }
    // An automatically sized room has been moved by the indent already. Otherwise text that is too
    // tall starts at the top, so that its first lines stay in the room.
    double y = room.top + metrics.tmAscent + (label.autoSize ? 0 : std::max(indent.y, 0));
    for (const auto& [line, width] : layout.lines) {
        const int x = room.left + (room.Width() - width) * alignment.x / 2;
        TextOutW(dc, x, Truncate(y), line.data(), static_cast<int>(line.size()));
        y += metrics.tmHeight;
    }
    return room;
}

/// For hit tests, which take no account of the label's own angle.
void StoreTextBox(const LabelPass& pass, const Rect& box) {
    const DisplayTurn& turn = pass.space.Turn();
    const Rotation withImage(pass.label.rotateTextWithImage ? turn.Mirror(90 * turn.quarters) : 0, CentreOf(pass.rect));
    const auto toLabel = [&](Point corner) { return pass.space.ToLabel(withImage.Apply(corner)); };
    // Two opposite corners are enough, since quarter turns keep the box upright. Flips and turns
    // can swap them, hence the normalising.
    pass.object.State().textBox = Spanning(toLabel(box.TopLeft()), toLabel(BottomRightOf(box))).Normalised();
}

/// Where the point lies that is those fractions of the way across and down the text's box.
Point PointOfBox(const LabelPass& pass, const Rect& box, double across, double down) {
    const Label& label = pass.label;
    // The drawn box is already in screen pixels and needs just the pass's rotation. A box of fixed
    // size starts from the label's own fields instead, so that its points follow the image's flips
    // and turns through the conversion.
    if (label.autoSize) {
        return pass.rotation.Apply(
            {Truncate(box.left + across * box.Width()), Truncate(box.top + down * box.Height())});
    }
    const Point point{Truncate(label.left + across * label.width), Truncate(label.top + down * label.height)};
    const Rotation own(label.rotateTextWithImage ? pass.space.Turn().Mirror(label.angle) : 0, CentreOf(pass.rect));
    return own.Apply(pass.space.ToScreen(point));
}

/// The anchor stays on what it points at, however the text is rotated.
void DrawAnchorLine(const LabelPass& pass, const Rect& box) {
    const Point anchor = pass.anchorSpace.ToScreen(pass.label.anchorX, pass.label.anchorY);
    Point nearest;
    double shortest = std::numeric_limits<double>::infinity();
    for (const double across : {0.0, 0.5, 1.0}) {
        for (const double down : {0.0, 0.5, 1.0}) {
            const Point point = PointOfBox(pass, box, across, down);
            // The candidates are the corners, the middles of the sides and the centre. On a tie
            // the first one found stays.
            if (const double distance = std::hypot(point.x - anchor.x, point.y - anchor.y); distance < shortest) {
                shortest = distance;
                nearest = point;
            }
        }
    }
    MoveToEx(pass.dc, anchor.x, anchor.y, nullptr);
    LineTo(pass.dc, nearest.x, nearest.y);
}

}  // namespace

Rect DrawLabelText(const LabelPass& pass) {
    const Label& label = pass.label;
    const Rect box = DrawLines(pass);
    if (label.autoSize) {
        StoreTextBox(pass, box);
    }
    if (label.showAnchor) {
        DrawAnchorLine(pass, box);
    }
    return (label.autoSize ? box : pass.rect).Inflated(label.margin);
}

std::wstring GetShownText(const Label& label, const DicomImage* image) {
    if (label.type != LabelType::Special) {
        return label.text;
    }
    // The text of a special label isn't shown itself but names an edge, which means nothing
    // without an image.
    if (!image) {
        return {};
    }
    // A tied marker moves with its edge.
    const ImageView view = image->View();
    return GetOrientationMarker(view.message, Narrow(label.text),
                                label.imageTied ? Orientation{} : GetOrientationFlags(view));
}

LabelAlignment AdjustAlignment(const Label& label, LabelAlignment alignment, const DicomImage* image) {
    Orientation orientation;
    if (image && label.rotateTextWithImage) {
        const DisplayTurn turn = DisplayTurn::Of(image->View());
        // Text that rotates with the image takes the quarter turns along with it, so only the
        // flips are left to make up for.
        orientation = {.flipX = turn.flipX, .flipY = turn.flipY};
    } else if (image) {
        orientation = GetOrientationFlags(image->View());
    }
    const Halves stored = Halves::Of(alignment);
    // Each axis runs from 0 to 2, so a horizontal flip takes Left, with x = 0, to 2, which is
    // Right. A quarter turn can give a middle row, such as 4, that has no enumerator; Halves::Of
    // still reads it.
    const Point shown = orientation.ToDisplayed(Point{stored.x, stored.y}, {2, 2});
    return static_cast<LabelAlignment>(shown.x | shown.y << 2);
}

}  // namespace halvane
