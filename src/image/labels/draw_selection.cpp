/*
 * Marks a selected label on the screen, as the flags in its select mode ask. DrawLabelSelection
 * puts the selection pen, an empty brush and the label's rotation into the DC, and the helpers
 * then draw the box and the handles in that state. They count on it being set, and put back the
 * pen and brush that they change, so a box or line drawn after a handle is still in the selection
 * colour.
 */
#include <algorithm>
#include <ranges>

#include "frame/settings.h"
#include "image/labels/label_pass.h"
#include "platform/gdi.h"

namespace halvane {
namespace {

constexpr int MaxHandleSize = 1024;

bool Shows(const Label& label, SelectMode flag) {
    return (static_cast<long>(label.selectMode) & static_cast<long>(flag)) != 0;
}

void DrawRectangle(HDC dc, const Rect& rect) {
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

/// White within black within the selection colour, so that it shows on anything.
void DrawHandle(const LabelPass& pass, Point centre) {
    const int preferred = Truncate(GetRegWord("HandleSize", 3));
    // Half the line's width and a little more, so that a thick line doesn't swallow its handle: a
    // width of 9 gives 6, which beats the default of 3.
    const int clearOfLine = Truncate((pass.label.lineWidth + 1) * 0.5 + 1);
    const Rect handle = Rect::At(centre, {}).Inflated(std::min(std::max(preferred, clearOfLine), MaxHandleSize));

    // The caller's pen is still selected here and draws the outer frame, so this rectangle has to
    // come before the black pen.
    const SelectedObject brush(pass.dc, GetStockObject(WHITE_BRUSH));
    DrawRectangle(pass.dc, handle);
    const SelectedObject pen(pass.dc, GetStockObject(BLACK_PEN));
    DrawRectangle(pass.dc, handle.Inflated(-1));
}

void DrawPointHandles(const LabelPass& pass) {
    const Label& label = pass.label;
    if (label.type == LabelType::Arc) {
        const Point centre = CentreOf(pass.rect);
        for (const Point point : label.points | std::views::take(2)) {
            const Point end = pass.space.ToScreen(point);
            MoveToEx(pass.dc, centre.x, centre.y, nullptr);
            LineTo(pass.dc, end.x, end.y);
            DrawHandle(pass, end);
        }
    } else if (label.type == LabelType::PolyLine || label.type == LabelType::Polygon) {
        for (const Point point : label.points) {
            DrawHandle(pass, pass.space.ToScreen(point));
        }
    }
}

void DrawBoxHandles(const LabelPass& pass) {
    const bool sidesOnly =
        pass.label.type == LabelType::Ellipse && Shows(pass.label, SelectMode::LimitedEllipseHandles);
    for (const int column : {0, 1, 2}) {
        for (const int row : {0, 1, 2}) {
            const bool isSide = (column == 1) != (row == 1);
            const bool isCorner = column != 1 && row != 1;
            if (isSide || (isCorner && !sidesOnly)) {
                // Multiplying before halving keeps the far edge exact: with a width of 5, column 2
                // gives 5 rather than 4.
                DrawHandle(pass,
                           pass.rect.TopLeft() + Point{pass.rect.Width() * column / 2, pass.rect.Height() * row / 2});
            }
        }
    }
}

}  // namespace

void DrawLabelSelection(const LabelPass& pass) {
    const Label& label = pass.label;
    const GdiPen pen(CreatePen(PS_SOLID, 0, label.selectColour.value));
    // Declared after the pen, so that the DC is restored and lets go of the pen before the pen is
    // deleted.
    const SavedDC saved(pass.dc);
    SelectObject(pass.dc, pen.get());
    SelectObject(pass.dc, GetStockObject(NULL_BRUSH));
    pass.rotation.Select(pass.dc);

    if (HasDirection(label.type) && (Shows(label, SelectMode::BoxHandles) || Shows(label, SelectMode::AllHandles))) {
        DrawHandle(pass, pass.rect.TopLeft());
        DrawHandle(pass, BottomRightOf(pass.rect));
    }
    if (Shows(label, SelectMode::AllHandles)) {
        DrawPointHandles(pass);
    }
    if (Shows(label, SelectMode::Box) && label.type != LabelType::Rectangle) {
        DrawRectangle(pass.dc, pass.rect);
    }
    // Hosts can set a type outside the enumeration; such a label gets no box handles.
    const bool isKnown = label.type >= LabelType::Text && label.type <= LabelType::Ruler;
    if (Shows(label, SelectMode::BoxHandles) && isKnown && !HasDirection(label.type)) {
        DrawBoxHandles(pass);
    }
}

}  // namespace halvane
