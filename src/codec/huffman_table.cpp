/*
 * Builds the best Huffman table for given category counts, and works out the codes that a table
 * stands for. OptimalHuffmanTable first finds a code length for each category, then only works on
 * how many codes each length has. That is enough because the values are listed from the shortest
 * code to the longest, and AssignCodes hands out codes in that same order.
 */
#include "codec/huffman_table.h"

#include <algorithm>
#include <numeric>

namespace halvane {
namespace {

/// Takes the code of all ones, which no category may have.
constexpr unsigned ReservedSymbol = LastCategory + 1;
constexpr unsigned SymbolCount = ReservedSymbol + 1;
constexpr unsigned NoSymbol = SymbolCount;

using Frequencies = std::array<std::uint64_t, SymbolCount>;
using CodeLengths = std::array<unsigned, SymbolCount>;
/// By length. A tree is less deep than it has leaves.
using LengthCounts = std::array<std::uint8_t, SymbolCount>;

/// Among equals, the highest.
unsigned RarestSymbol(const Frequencies& frequencies, unsigned except) {
    unsigned rarest = NoSymbol;
    for (unsigned symbol = 0; symbol < SymbolCount; ++symbol) {
        if (symbol != except && frequencies[symbol] != 0 &&
            (rarest == NoSymbol || frequencies[symbol] <= frequencies[rarest])) {
            rarest = symbol;
        }
    }
    return rarest;
}

// T.81 Figure K.1.
CodeLengths FindCodeLengths(const CategoryCounts& counts) {
    Frequencies frequencies{};
    std::ranges::copy(counts, frequencies.begin());
    // With the lowest count possible and the highest index, it is the first to be merged, so no
    // category gets a longer code.
    frequencies[ReservedSymbol] = 1;

    CodeLengths lengths{};
    std::array<unsigned, SymbolCount> tree;
    std::iota(tree.begin(), tree.end(), 0u);
    for (;;) {
        const unsigned first = RarestSymbol(frequencies, NoSymbol);
        const unsigned second = RarestSymbol(frequencies, first);
        if (second == NoSymbol) {
            return lengths;
        }
        frequencies[first] += frequencies[second];
        frequencies[second] = 0;
        // `tree` holds the symbol that now stands for each symbol's tree, and a merge moves all
        // members of both one level down. Counts of 5 and 2 for categories 0 and 1 first merge the
        // reserved symbol with 1, then both with 0: the lengths are 2, 2 and 1.
        for (unsigned symbol = 0; symbol < SymbolCount; ++symbol) {
            if (tree[symbol] == first || tree[symbol] == second) {
                tree[symbol] = first;
                ++lengths[symbol];
            }
        }
    }
}

// T.81 Figure K.3.
void LimitCodeLengths(LengthCounts& codes) {
    for (unsigned length = SymbolCount - 1; length > LongestHuffmanCode; --length) {
        while (codes[length] != 0) {
            // Of two codes that are too long, one takes over their common prefix, and the other
            // shares the place of a shorter code. The deepest tree has one code of each length up
            // to 16 and two of 17; it ends with none of 15 and four of 16.
            unsigned shorter = length - 2;
            while (codes[shorter] == 0) {
                --shorter;
            }
            codes[length] -= 2;
            codes[length - 1] += 1;
            codes[shorter + 1] += 2;
            codes[shorter] -= 1;
        }
    }
}

void RemoveReservedCode(LengthCounts& codes) {
    // The code of all ones is the last of the longest length. Lengths must be limited before this,
    // as that changes which length is the longest.
    --*std::find_if(codes.rbegin(), codes.rend(), [](std::uint8_t count) { return count != 0; });
}

}  // namespace

std::vector<HuffmanCode> AssignCodes(const HuffmanTable& table) {
    std::vector<HuffmanCode> codes;
    auto value = table.values.begin();
    unsigned bits = 0;
    for (unsigned length = 1; length <= LongestHuffmanCode; ++length, bits <<= 1) {
        for (unsigned i = 0; i < table.counts[length - 1]; ++i, ++bits, ++value) {
            // A value that is left out still uses up its code, so those after it keep theirs.
            if (*value <= LastCategory && bits >> length == 0) {
                codes.push_back({.category = *value, .bits = bits, .length = length});
            }
        }
    }
    return codes;
}

HuffmanTable OptimalHuffmanTable(const CategoryCounts& counts) {
    const CodeLengths lengths = FindCodeLengths(counts);
    HuffmanTable table;
    LengthCounts codes{};
    for (unsigned length = 1; length < SymbolCount; ++length) {
        codes[length] = static_cast<std::uint8_t>(std::ranges::count(lengths, length));
        for (std::uint8_t category = 0; category <= LastCategory; ++category) {
            if (lengths[category] == length) {
                table.values.push_back(category);
            }
        }
    }
    LimitCodeLengths(codes);
    RemoveReservedCode(codes);
    std::copy_n(codes.begin() + 1, LongestHuffmanCode, table.counts.begin());
    return table;
}

}  // namespace halvane
