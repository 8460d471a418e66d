/*
 * Describes the events and members with standard dispatch ids, for controls to put into their own
 * tables. The events are constants, which StockEvents gathers into one list. The functions below
 * it each build a Member that ties an id, a name and a help text to functions that take or belong
 * to Control.
 */
#include "com/stock_members.h"

#include "com/control.h"
#include "com/dispatch_table.h"

namespace halvane {
namespace {

constexpr std::array KeyParameters{"KeyCode", "Shift"};
constexpr std::array MouseParameters{"Button", "Shift", "x", "y"};

/// A window handle has 32 significant bits on either system.
long WindowNumber(Control& control) {
    // HandleToLong keeps the low 32 bits, and a null handle becomes 0.
    return HandleToLong(control.Window());
}

}  // namespace

namespace stock {

const Event<> Click{DISPID_CLICK, "Click", {}, "A mouse button was pressed and released over the control"};
const Event<> DblClick{DISPID_DBLCLICK, "DblClick", {}, "The control was double-clicked"};
const KeyEvent KeyDown{DISPID_KEYDOWN, "KeyDown", KeyParameters, "A key was pressed"};
// The character goes by reference, so that a handler can put another in its place.
const Event<short&> KeyPress{DISPID_KEYPRESS, "KeyPress", {"KeyAscii"}, "A character was typed"};
const KeyEvent KeyUp{DISPID_KEYUP, "KeyUp", KeyParameters, "A key was released"};
const MouseEvent MouseDown{DISPID_MOUSEDOWN, "MouseDown", MouseParameters, "A mouse button was pressed"};
const MouseEvent MouseMove{DISPID_MOUSEMOVE, "MouseMove", MouseParameters, "The mouse was moved"};
const MouseEvent MouseUp{DISPID_MOUSEUP, "MouseUp", MouseParameters, "A mouse button was released"};

}  // namespace stock

std::vector<EventDescription> StockEvents() {
    using namespace stock;
    // Copies from the constants above, so a static initialiser in another file shouldn't rely on
    // this list.
    return {Click, DblClick, KeyDown, KeyPress, KeyUp, MouseDown, MouseMove, MouseUp};
}

// The caller chooses the name, but the id stays DISPID_BACKCOLOR, by which a host can know the
// property whatever it is called.
Member BackColorProperty(const char* name) {
    return Property<&Control::BackColor, &Control::SetBackColor>(DISPID_BACKCOLOR, name, "The background colour");
}

Member BorderStyleProperty() {
    return Property<&Control::BorderStyle, &Control::SetBorderStyle>(DISPID_BORDERSTYLE, "BorderStyle",
                                                                     "0 for no border, 1 for a single line");
}

Member CaptionProperty() {
    return Property<&Control::Caption, &Control::SetCaption>(DISPID_CAPTION, "Caption", "The control's caption");
}

Member WindowProperty() {
    // Has a getter alone, since a host can't assign the window.
    return Get<&WindowNumber>(DISPID_HWND, "hWnd", "The control's window");
}

Member RefreshMethod() {
    return Method<&Control::Refresh>(DISPID_REFRESH, "Refresh", "Repaints the control at once");
}

}  // namespace halvane
