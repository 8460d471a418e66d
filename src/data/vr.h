#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvane {

constexpr std::uint16_t VRCode(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(first) << 8 | static_cast<unsigned char>(second));
}

/// A value representation. Files and hosts can supply any two characters.
enum class VR : std::uint16_t {
    /// The absent element's; as an argument, "take it from the dictionary".
    None = 0,
    AE = VRCode('A', 'E'),
    AS = VRCode('A', 'S'),
    AT = VRCode('A', 'T'),
    CS = VRCode('C', 'S'),
    DA = VRCode('D', 'A'),
    DS = VRCode('D', 'S'),
    DT = VRCode('D', 'T'),
    FD = VRCode('F', 'D'),
    FL = VRCode('F', 'L'),
    IS = VRCode('I', 'S'),
    LO = VRCode('L', 'O'),
    LT = VRCode('L', 'T'),
    OB = VRCode('O', 'B'),
    OD = VRCode('O', 'D'),
    OF = VRCode('O', 'F'),
    OL = VRCode('O', 'L'),
    OV = VRCode('O', 'V'),
    OW = VRCode('O', 'W'),
    PN = VRCode('P', 'N'),
    SH = VRCode('S', 'H'),
    SL = VRCode('S', 'L'),
    SQ = VRCode('S', 'Q'),
    SS = VRCode('S', 'S'),
    ST = VRCode('S', 'T'),
    SV = VRCode('S', 'V'),
    TM = VRCode('T', 'M'),
    UC = VRCode('U', 'C'),
    UI = VRCode('U', 'I'),
    UL = VRCode('U', 'L'),
    UN = VRCode('U', 'N'),
    UR = VRCode('U', 'R'),
    US = VRCode('U', 'S'),
    UT = VRCode('U', 'T'),
    UV = VRCode('U', 'V'),

    // The dictionary's codes for a VR that depends on the data set (see GetEffectiveVR). They never reach the wire.
    Unassigned = VRCode(' ', ' '),
    PD = VRCode('P', 'D'),  // OB or OW, by Bits Allocated
    Z2 = VRCode('Z', '2'),  // US or SS, by Pixel Representation
    Z3 = VRCode('Z', '3'),  // US or OW, by length
    Z5 = VRCode('Z', '5'),  // OW
    NO = VRCode('N', 'O'),  // items and delimiters

    // Not in the standard, but met in files, with a two-byte length.
    Questioned = VRCode('?', '?'),
    RT = VRCode('R', 'T'),
};

/// From the first two characters; a blank stands in for a missing one.
constexpr VR VRFromText(std::string_view text) {
    return static_cast<VR>(VRCode(text.empty() ? ' ' : text[0], text.size() < 2 ? ' ' : text[1]));
}

inline std::string VRText(VR vr) {
    const auto code = static_cast<std::uint16_t>(vr);
    return {static_cast<char>(code >> 8), static_cast<char>(code)};
}

enum class ValueKind : std::uint8_t { Text, DateTime, Numbers, Sequence, Unknown };

struct VRTraits {
    ValueKind kind;
    /// The unit in which a value is swapped on a big-endian stream.
    std::uint8_t swapSize;
    /// In explicit VR: two reserved bytes and a four-byte length, in place of a two-byte length (PS3.5 7.1.2).
    bool longForm;
};

constexpr VRTraits TraitsOf(VR vr) {
    // clang-format off
    switch (vr) {
        case VR::AE: case VR::AS: case VR::CS: case VR::DS: case VR::IS: case VR::LO: case VR::LT: case VR::PN:
        case VR::SH: case VR::ST: case VR::UI:
            return {ValueKind::Text, 1, false};
        case VR::UC: case VR::UR: case VR::UT:
            return {ValueKind::Text, 1, true};
        case VR::DA: case VR::DT: case VR::TM:
            return {ValueKind::DateTime, 1, false};
        case VR::AT: case VR::SS: case VR::US:
            return {ValueKind::Numbers, 2, false};
        case VR::FL: case VR::SL: case VR::UL:
            return {ValueKind::Numbers, 4, false};
        case VR::FD:
            return {ValueKind::Numbers, 8, false};
        case VR::OB:
            return {ValueKind::Numbers, 1, true};
        case VR::OW:
            return {ValueKind::Numbers, 2, true};
        case VR::OF: case VR::OL:
            return {ValueKind::Numbers, 4, true};
        case VR::OD:
            return {ValueKind::Numbers, 8, true};
        case VR::OV: case VR::SV: case VR::UV:
            return {ValueKind::Unknown, 8, true};
        case VR::SQ:
            return {ValueKind::Sequence, 1, true};
        case VR::Z2: case VR::Z5:
            return {ValueKind::Unknown, 2, false};
        case VR::Unassigned: case VR::Questioned: case VR::RT: case VR::Z3:
            return {ValueKind::Unknown, 1, false};
        default:
            return {ValueKind::Unknown, 1, true};
    }
    // clang-format on
}

/// One of the VRs of PS3.5 6.2, which every reader knows. Any other code tells a reader neither how long its length
/// field is nor how to read the rest of the data set.
constexpr bool IsStandard(VR vr) {
    // clang-format off
    switch (vr) {
        case VR::AE: case VR::AS: case VR::AT: case VR::CS: case VR::DA: case VR::DS: case VR::DT: case VR::FD:
        case VR::FL: case VR::IS: case VR::LO: case VR::LT: case VR::OB: case VR::OD: case VR::OF: case VR::OL:
        case VR::OV: case VR::OW: case VR::PN: case VR::SH: case VR::SL: case VR::SQ: case VR::SS: case VR::ST:
        case VR::SV: case VR::TM: case VR::UC: case VR::UI: case VR::UL: case VR::UN: case VR::UR: case VR::US:
        case VR::UT: case VR::UV:
            return true;
        default:
            return false;
    }
    // clang-format on
}

/// What makes a value's length even (PS3.5 6.2): a space for text, NUL for UI and for binary values. A value of a VR
/// that nobody knows is kept as bytes, and so it is binary too.
constexpr char PadByte(VR vr) {
    const ValueKind kind = TraitsOf(vr).kind;
    return (kind == ValueKind::Text || kind == ValueKind::DateTime) && vr != VR::UI ? ' ' : '\0';
}

}  // namespace halvane
