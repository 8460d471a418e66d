#pragma once

#include "com/automation_type.h"

namespace halvane {

/// A colour as hosts give it: 0x00BBGGRR, or a reference to a system or palette colour.
struct OleColour {
    OLE_COLOR value = 0;

    bool operator==(const OleColour&) const = default;

    COLORREF Translated() const {
        COLORREF colour = 0;
        return SUCCEEDED(OleTranslateColor(value, nullptr, &colour)) ? colour : value & RGB(255, 255, 255);
    }
};

template <>
struct AutomationType<OleColour> {
    static constexpr TypeDescription description{.type = VT_I4, .standardType = "OLE_COLOR"};

    /// Hosts pass a system colour as a negative or as a large positive number.
    static OleColour From(const Variant& value) { return {static_cast<OLE_COLOR>(value.As<std::int64_t>())}; }
    static Variant To(OleColour colour) { return static_cast<long>(colour.value); }
};

}  // namespace halvane
