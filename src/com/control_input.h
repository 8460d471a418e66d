#pragma once

#include <optional>

#include "com/control.h"

namespace halvane {

/// Shift, Ctrl and Alt as the bits 1, 2 and 4, as both the stock events and a container's site take them.
short ShiftState();

/// Turns a window's mouse and key messages into those of the stock events that the control's class lists.
class ControlInput {
public:
    explicit ControlInput(Control& control) : control_(control) {}

    /// What is left of the message for the window's class: a handler can change a key, or swallow it by making it 0.
    std::optional<WindowMessage> FireEvents(WindowMessage message);

private:
    template <class... Parameters>
    void Fire(const Event<Parameters...>& event, std::type_identity_t<Parameters>... arguments);

    std::optional<WindowMessage> OnKey(WindowMessage message);
    void OnButtonDown(short button, Point at, bool isSecondClick);
    void OnButtonUp(short button, Point at, short stillHeld);

    Control& control_;
    /// The buttons whose release inside the control will be a click.
    short clicking_ = 0;
};

}  // namespace halvane
