/*
 * Makes damaged inputs from sound seeds, with one to six changes to a copy of one seed. Where the
 * bytes look like DICOM elements, a change can respect them: it removes, empties or retypes an
 * element, or puts in an awkward value that suits its type. Other changes are blind and work on
 * bytes at random positions, which also serves formats without such elements. Next drives both
 * kinds and looks for elements again before each change, since the previous one may have moved
 * them.
 */
#include "mutator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/text.h"

namespace halvane::test {
namespace {

constexpr std::size_t MostChanges = 6;
constexpr std::size_t LongestRun = 64;
/// Half of the blind changes fall here, where a format has its headers.
constexpr std::size_t HeadSize = 1500;

// An element is taken to be a tag of four bytes, a type of two letters, a length of two bytes with
// the low one first, and then the value.
constexpr std::size_t VrOffset = 4;
constexpr std::size_t LengthOffset = 6;
constexpr std::size_t ValueOffset = 8;

// FindElements searches this with a binary search, so it must stay sorted. It may hold only types
// whose length takes two bytes, as the offsets above assume.
constexpr std::string_view ShortVrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                                         "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};

// clang-format off
constexpr std::uint32_t Integers[] = {
    0, 1, 2, 3, 4, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 64, 127, 128, 255, 256, 4096, 0x7FFF, 0x8000, 0xFFFE,
    0xFFFF, 0x10000, 0x10000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFFF};
constexpr double Reals[] = {
    0, -1, 0.5, 1e-30, 1e5, -1e5, 3e9, -3e9, 1e30, 1e300,
    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
constexpr std::string_view Numerals[] = {
    "", "0", "1", "-1", "2", "90", "0.001", "65536", "2147483647", "-2147483648", "99999999999", "1e-300", "1e38",
    "1e308", "-1e308", "nan", "1\\2\\3"};
constexpr std::string_view Words[] = {
    "", "\\", "%s%n", "\x1B$B", "\x1B$)C\xFF", "^^^^=^=", "-", "MONOCHROME1", "MONOCHROME2", "RGB", "PALETTE COLOR",
    "YBR_FULL", "YBR_FULL_422", "ISO_IR 192", "GB18030", "\\ISO 2022 IR 87", "INVERSE", "Y", "PIXEL", "DISPLAY", "POINT",
    "POLYLINE", "INTERPOLATED", "CIRCLE", "ELLIPSE", "MAGNIFY", "TRUE SIZE", "BITMAP", "POLYGONAL", "AVG_SUB", "TID"};
constexpr std::string_view Syntaxes[] = {
    "1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2", "1.2.840.10008.1.2.5", "1.2.840.10008.1.2.4.50",
    "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.70", ""};
// clang-format on

std::string_view TextAt(const Bytes& bytes, std::size_t position, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes.data()) + position, length};
}

void Overwrite(Bytes& bytes, std::size_t position, const void* source, std::size_t size) {
    // What would run past the end is cut off: four bytes written at position 8 of 10 leave only
    // two. The position itself must not lie beyond the end.
    std::memmove(bytes.data() + position, source, std::min(size, bytes.size() - position));
}

/// Keeps the element's own length true.
void ReplaceValue(Bytes& bytes, std::size_t start, std::size_t oldLength, std::string value) {
    // DICOM values have an even length, so an odd one gets a space: 5 becomes (5 + 1) / 2 * 2 = 6,
    // while 6 stays 6.
    value.resize((value.size() + 1) / 2 * 2, ' ');
    const auto length = static_cast<std::uint16_t>(value.size());
    Overwrite(bytes, start + LengthOffset, &length, sizeof length);
    const auto first = bytes.begin() + start + ValueOffset;
    // The old value goes first, and erase returns the place where the new one belongs. Both steps
    // invalidate iterators, so callers must not use theirs afterwards.
    bytes.insert(bytes.erase(first, first + oldLength), value.begin(), value.end());
}

}  // namespace

Bytes Mutator::Next() {
    Bytes bytes = OneOf(seeds_);
    // Blind changes mostly make an input unreadable, so half of the inputs are spared them.
    const bool keepStructure = Below(2);
    for (std::size_t changes = 1 + Below(MostChanges); changes > 0 && !bytes.empty(); --changes) {
        const std::vector<Element> elements = FindElements(bytes);
        // An input that keeps its structure still gets blind changes when no element is found. In
        // the others, each change is a toss-up between the two kinds.
        if (!elements.empty() && (keepStructure || Below(2))) {
            ChangeElement(bytes, OneOf(elements));
        } else {
            ChangeBytes(bytes);
        }
    }
    return bytes;
}

// Tries each offset instead of parsing from the start, so it finds elements inside sequences and
// after damaged parts. It can also take chance bytes for an element, and the elements found may
// overlap.
std::vector<Mutator::Element> Mutator::FindElements(const Bytes& bytes) {
    std::vector<Element> elements;
    for (std::size_t start = 0; start + ValueOffset <= bytes.size(); ++start) {
        // The low byte comes first: 0x04 and 0x01 make 4 + 256 = 260. The loop's bound ensures
        // that both bytes exist.
        const std::size_t length = bytes[start + LengthOffset] | bytes[start + LengthOffset + 1] << 8;
        if (length % 2 == 0 && start + ValueOffset + length <= bytes.size() &&
            std::ranges::binary_search(ShortVrs, TextAt(bytes, start + VrOffset, 2))) {
            elements.push_back({start, length});
        }
    }
    return elements;
}

void Mutator::ChangeBytes(Bytes& bytes) {
    enum Change { Flip, Byte, Word, LongWord, Borrow, Insert, Erase, Truncate, Count };
    // Needs at least one byte, which the loop in Next ensures. Half of the positions come from the
    // whole input and half from its head.
    const std::size_t position = Below(Below(2) ? bytes.size() : std::min(bytes.size(), HeadSize));
    const Bytes& other = OneOf(seeds_);
    const std::size_t from = Below(other.size());
    // Borrow, Insert and Erase share this run of 1 to 64 bytes. It is cut at the end of the other
    // seed, so that reading from there stays within bounds.
    const std::size_t run = std::min(1 + Below(LongestRun), other.size() - from);
    const auto at = bytes.begin() + position;
    switch (Below(Count)) {
        case Flip:
            *at ^= 1 << Below(8);
            break;
        case Byte:
            WriteNumber(bytes, position, 1, false);
            break;
        case Word:
            // Numbers in a file mostly lie at even offsets, so the position is rounded down: 7
            // becomes 6.
            WriteNumber(bytes, position & ~1, 2, Below(2));
            break;
        case LongWord:
            WriteNumber(bytes, position & ~1, 4, Below(2));
            break;
        case Borrow:
            Overwrite(bytes, position, &other[from], run);
            break;
        case Insert:
            bytes.insert(at, other.begin() + from, other.begin() + from + run);
            break;
        case Erase:
            bytes.erase(at, at + std::min(run, bytes.size() - position));
            break;
        case Truncate:
            // Position 0 leaves nothing, and the loop in Next then stops.
            bytes.resize(position);
            break;
    }
}

void Mutator::ChangeElement(Bytes& bytes, const Element& element) {
    // The count is larger than the number of named changes on purpose: 3 to 11 fall to the
    // default, so nine changes in twelve go to the value.
    enum Change { Remove, Empty, Retype, Count = 12 };
    const auto first = bytes.begin() + element.start;
    switch (Below(Count)) {
        case Remove:
            bytes.erase(first, first + ValueOffset + element.length);
            break;
        case Empty:
            ReplaceValue(bytes, element.start, element.length, "");
            break;
        case Retype:
            // Only the two letters change. The length and the value stay, so a reader meets data
            // of one type under the name of another.
            std::ranges::copy(OneOf(ShortVrs), first + VrOffset);
            break;
        default:
            ChangeValue(bytes, element);
    }
}

void Mutator::ChangeValue(Bytes& bytes, const Element& element) {
    const std::string_view vr = TextAt(bytes, element.start + VrOffset, 2);
    // Picks one of the values in the element and not just any byte: with a length of 6 and a size
    // of 2, the offsets are 0, 2 and 4.
    const auto somePlace = [&](std::size_t size) {
        return element.start + ValueOffset + Below(element.length / size) * size;
    };
    if (vr == "US" || vr == "SS" || vr == "AT") {
        WriteNumber(bytes, somePlace(2), 2, false);
    } else if (vr == "UL" || vr == "SL") {
        WriteNumber(bytes, somePlace(4), 4, false);
    } else if (vr == "FL") {
        const auto real = static_cast<float>(OneOf(Reals));
        Overwrite(bytes, somePlace(sizeof real), &real, sizeof real);
    } else if (vr == "FD") {
        const double real = OneOf(Reals);
        Overwrite(bytes, somePlace(sizeof real), &real, sizeof real);
    } else {
        // Text may hold several values between backslashes, and one of them is replaced. If 90
        // takes the second place in 1\2\3, the result is 1\90\3.
        std::vector<std::string_view> values = Split(TextAt(bytes, element.start + ValueOffset, element.length), '\\');
        values[Below(values.size())] = vr == "DS" || vr == "IS" ? OneOf(Numerals)
                                       : vr == "UI"             ? OneOf(Syntaxes)
                                                                : OneOf(Words);
        // The parts are views into `bytes`, so the new text has to be complete before ReplaceValue
        // changes them. The loop leaves one backslash too many, which pop_back removes.
        std::string text;
        for (const std::string_view value : values) {
            text.append(value) += '\\';
        }
        text.pop_back();
        ReplaceValue(bytes, element.start, element.length, text);
    }
}

void Mutator::WriteNumber(Bytes& bytes, std::size_t position, std::size_t size, bool bigEndian) {
    // Three numbers in four come from the table of edge cases. The others are random, and the
    // shift by up to 31 bits lets small ones come up as well as large ones.
    const std::uint32_t number = Below(4) ? OneOf(Integers) : random_() >> Below(32);
    for (std::size_t i = 0; i < size && position + i < bytes.size(); ++i) {
        // 0x8000 in two bytes is written as 00 80, or as 80 00 when the high byte goes first.
        // Higher bytes that do not fit the size are dropped, so 256 in one byte becomes 0.
        bytes[position + i] = static_cast<std::uint8_t>(number >> 8 * (bigEndian ? size - 1 - i : i));
    }
}

}  // namespace halvane::test
