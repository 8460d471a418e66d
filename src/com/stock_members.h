#pragma once

#include <vector>

#include "com/event.h"
#include "com/member.h"

// The rows that containers know by their ids, for the tables of classes derived from Control.

namespace halvane {

Member BackColorProperty(const char* name = "BackColor");
Member BorderStyleProperty();
Member CaptionProperty();
Member WindowProperty();
Member RefreshMethod();

/// All of those below, for a class's list of events. A control fires those that its class lists.
std::vector<EventDescription> StockEvents();

namespace stock {

using KeyEvent = Event<short&, short>;
using MouseEvent = Event<short, short, long, long>;

extern const Event<> Click;
extern const Event<> DblClick;
extern const KeyEvent KeyDown;
extern const Event<short&> KeyPress;
extern const KeyEvent KeyUp;
extern const MouseEvent MouseDown;
extern const MouseEvent MouseMove;
extern const MouseEvent MouseUp;

}  // namespace stock
}  // namespace halvane
