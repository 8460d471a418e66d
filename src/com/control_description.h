#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "com/guids.h"

namespace halvane {

/// A check box or an edit box of a property page, and the property that it shows.
struct PageField {
    struct Range {
        long lowest;
        long highest;
    };

    int item;
    const wchar_t* property;
    /// VT_BOOL for a check box; VT_I2, VT_I4 or VT_R4 for an edit box.
    VARTYPE type;
    /// For an integer.
    std::optional<Range> range = std::nullopt;
};

struct PageDescription {
    ClassNumber number;
    const wchar_t* progId;
    /// String resources.
    unsigned typeName;
    unsigned title;
    /// A dialog resource with the style WS_CHILD and without WS_VISIBLE.
    unsigned dialog;
    /// In the order in which they are applied.
    std::vector<PageField> fields;
    /// Has the container offer to apply the page even when nothing was edited.
    bool alwaysDirty = false;

    GUID ClassId() const { return MakeGuid(GuidKind::Class, number); }
};

/// Where the INTERFACESAFE_ bits that containers enable are kept.
struct SafetyOptions {
    std::uint32_t (*enabled)();
    void (*add)(std::uint32_t options);
};

/// What a container and the registry are told about a class of control.
struct ControlDescription {
    static constexpr DWORD MiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                                        OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    // The numbers of the verbs on a container's menu.
    static constexpr long EditVerb = OLEIVERB_PRIMARY;
    static constexpr long PropertiesVerb = 1;

    /// In the type library, where the interfaces are still named after the automation class.
    const char* coclassName;
    /// A string resource.
    unsigned userTypeName;
    /// A bitmap resource.
    unsigned toolboxBitmap;
    bool insertable;
    /// Written before the stored properties.
    std::uint32_t version;
    /// The module registers and serves these along with the control.
    std::vector<PageDescription> pages = {};
    /// Pages that the system supplies, shown after the control's own.
    std::vector<CLSID> stockPages = {};
    /// Without it the control has no IObjectSafety, and so claims no safety.
    std::optional<SafetyOptions> safety = std::nullopt;
    /// The system window class that the control's window extends; null for a plain window.
    const wchar_t* systemClass = nullptr;
    DWORD extraStyles = 0;
};

}  // namespace halvane
