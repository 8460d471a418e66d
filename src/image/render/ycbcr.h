#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// From luminance and chrominance to red, green and blue (PS3.3 C.7.6.3.1.2), always at full range.

namespace halvane {

struct Colour {
    int red;
    int green;
    int blue;
};

/// What chrominances about zero add to the luminance. Each term is truncated on its own.
constexpr Colour ChromaTerms(int cb, int cr) {
    return {cr * 1402 / 1000, -(cb * 3441 / 10000) - cr * 714 / 1000, cb * 1772 / 1000};
}

constexpr Colour AddLuminance(int y, Colour terms, int maximum) {
    return {std::clamp(y + terms.red, 0, maximum), std::clamp(y + terms.green, 0, maximum),
            std::clamp(y + terms.blue, 0, maximum)};
}

/// For samples of up to 16 bits.
constexpr Colour FromYCbCr(int y, int cb, int cr, int bits) {
    const int centre = 1 << (bits - 1);
    const int maximum = 2 * centre - 1;
    return AddLuminance(y, ChromaTerms(cb - centre, cr - centre), maximum);
}

/// The terms of each 8-bit chrominance sample, which spare a pixel its four divisions.
struct CYBR {
    std::array<Colour, 256> ofCb{};
    std::array<Colour, 256> ofCr{};

    constexpr CYBR() {
        for (int sample = 0; sample < 256; ++sample) {
            ofCb[sample] = ChromaTerms(sample - 128, 0);
            ofCr[sample] = ChromaTerms(0, sample - 128);
        }
    }
};

inline Colour FromYCbCr8(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    static constexpr CYBR terms;
    return AddLuminance(y, {terms.ofCr[cr].red, terms.ofCb[cb].green + terms.ofCr[cr].green, terms.ofCb[cb].blue}, 255);
}

/// The inverse of JPEG 2000's reversible colour transform (ISO 15444-1 G.2).
constexpr Colour FromReversibleTransform(int y, int cb, int cr, int bits) {
    const int centre = 1 << (bits - 1);
    const int maximum = 2 * centre - 1;
    const int green = std::clamp(y - ((cb + cr - 2 * centre) >> 2), 0, maximum);
    return AddLuminance(green, {cr - centre, 0, cb - centre}, maximum);
}

}  // namespace halvane
