/*
 * Compares how text is decoded and encoded in DICOM character sets with what Python and pydicom
 * make of the same bytes. The first tests read: names from sample files, then long runs of
 * characters for each set, which are also encoded again. The later tests write: they fill data
 * sets as a host would, save them to a temporary file and let pydicom read the values back.
 * RunPython starts each program and splits its output into fields, and text that could upset those
 * lines travels as hex digits.
 */
#include "data/character_set.h"

#include <gmock/gmock.h>

#include <iterator>
#include <sstream>

#include "data/tag.h"
#include "platform/format.h"
#include "platform/safe_array.h"
#include "platform/text.h"
#include "support/host.h"
#include "support/peer.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

/// The fields of each line that a Python program prints, in UTF-8 and separated by tabs.
std::vector<std::vector<std::string>> RunPython(const char* program, const PeerCommand& arguments = {}) {
    // The utf8 mode makes Python print UTF-8 whatever the locale is, and warnings are silenced so
    // that they can't mix with the fields.
    PeerCommand command{"python3", "-X", "utf8", "-W", "ignore", "-c", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const PeerResult result = RunPeer(command);
    // A failure here does not stop the caller, which goes on with the lines it got. Tests that
    // loop over them therefore assert first that there are some.
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::vector<std::string>> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        const std::vector<std::string_view> fields = Split(line, '\t');
        // The fields are views into line, which the next getline overwrites, so they are copied
        // into strings.
        lines.emplace_back(fields.begin(), fields.end());
    }
    return lines;
}

/// Appends each name after a bar. Like pydicom, it leaves out empty component groups at a name's end.
void AppendNames(const Value& value, std::string& names) {
    for (std::wstring name : value.Type() & VT_ARRAY ? value.Array<std::wstring>() : std::vector{value.WideText()}) {
        // "A^B==" becomes "A^B". For a name of nothing but equals signs the search gives npos, and
        // npos + 1 is 0, so the whole name is erased.
        name.erase(name.find_last_not_of(L'=') + 1);
        names += '|' + Narrow(name, CP_UTF8);
    }
}

/// An item without a Specific Character Set of its own takes the root's.
std::string NamesIn(const Value& dataSet, const Value& root) {
    const Value attributes = dataSet.Get("Attributes");
    const bool hasOwnSet = attributes.Get("Item", 0x0008, 0x0005).Get("Exists").Bool();
    std::string names;
    for (const Value& attribute : attributes.Items()) {
        const std::string vr = attribute.Get("VR").Text();
        // Null values are passed over, as the Python program passes over elements that hold no
        // value.
        if ((vr != "SQ" && vr != "PN") || attribute.Get("Value").IsNull()) {
            continue;
        }
        // UnicodeValue decodes with the set in the item itself, while UnicodeValue2 is given the
        // data set whose set applies. The root may be passed as its own root.
        if (vr == "PN") {
            AppendNames(hasOwnSet ? attribute.Get("UnicodeValue") : attribute.Get("UnicodeValue2", root), names);
            continue;
        }
        // Items are entered where their sequence stands, so the names come in the same depth-first
        // order as from pydicom's iterall.
        for (const Value& item : attribute.Get("Value").Items()) {
            names += NamesIn(item, root);
        }
    }
    return names;
}

TEST(CharacterSets, EverySampleHasTheNamesThatPydicomReads) {
    const auto samples = RunPython(R"(
import os, pydicom, sys
for file in sorted(f for f in os.listdir(sys.argv[1]) if f.endswith('.dcm')):
    elements = [e for e in pydicom.dcmread(os.path.join(sys.argv[1], file)).iterall() if e.VR == 'PN' and e.VM]
    print(file, ''.join(f'|{name}' for e in elements for name in (e.value if e.VM > 1 else [e.value])), sep='\t')
)",
                                   {SampleFile("chrH31.dcm").parent_path()});
    // An empty list would let the loop below pass without having compared a single file.
    ASSERT_FALSE(samples.empty());
    for (const std::vector<std::string>& sample : samples) {
        const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile(sample.at(0)).wstring());
        EXPECT_EQ(NamesIn(dataSet, dataSet), sample.at(1)) << sample[0];
    }
}

// The last field of each line is what a writer gives for the text, which ends in the initial set.
TEST(CharacterSets, EveryCharacterOfEverySetDecodesAndEncodesAsInPython) {
    // The program prints four fields per set: the character set's term, the codes in hex with
    // their leading escape sequence, the text they decode to, and the codes as a writer should
    // give them. Codes that Python can't decode to exactly one character are dropped from both
    // codes and text, which keeps the two in step. For GB18030 it takes every character of the
    // basic plane except surrogates, then every 1023rd code point above it and the last one.
    const auto sets = RunPython(R"(
def show(term, codec, codes, escape=b'', to_codec=lambda code: code, ending=b''):
    pairs = [(code, to_codec(code).decode(codec, 'replace')) for code in codes]
    pairs = [(code, text) for code, text in pairs if len(text) == 1 and text != '\ufffd']
    codes = escape + b''.join(code for code, _ in pairs)
    print(term, codes.hex(), ''.join(text for _, text in pairs), (codes + ending).hex(), sep='\t')

def squares(first):
    return [bytes([first + row, first + cell]) for row in range(94) for cell in range(94)]

for number, codec, escape in [(100, 'latin1', b'-A'), (101, 'latin2', b'-B'), (109, 'latin3', b'-C'),
                              (110, 'latin4', b'-D'), (144, 'cyrillic', b'-L'), (127, 'arabic', b'-G'),
                              (126, 'greek', b'-F'), (138, 'hebrew', b'-H'), (148, 'latin5', b'-M'),
                              (13, 'shift_jis', b')I'), (166, 'tis_620', b'-T')]:
    letters = [bytes([byte]) for byte in range(0xC0, 0xFB)]  # editions differ in the signs around these
    show(f'ISO_IR {number}', codec, letters)
    show(f'\\ISO 2022 IR {number}', codec, letters, b'\x1b' + escape)

# Rows 1 and 2 hold the few signs that Windows maps to their full-width forms.
show('\\ISO 2022 IR 87', 'iso2022_jp', squares(0x21)[2 * 94:], b'\x1b$B', lambda code: b'\x1b$B' + code, b'\x1b(B')
show('\\ISO 2022 IR 159', 'iso2022_jp_2', squares(0x21)[2 * 94:], b'\x1b$(D', lambda code: b'\x1b$(D' + code,
     b'\x1b(B')
show('\\ISO 2022 IR 149', 'euc_kr', squares(0xA1), b'\x1b$)C')
show('GB18030', 'gb18030', [chr(c).encode('gb18030') for c in [*range(32, 0xD800), *range(0xE000, 0x10000),
                                                               *range(0x10000, 0x110000, 1023), 0x10FFFF]])
)");
    ASSERT_FALSE(sets.empty());
    // Two digits make a byte, so "1b24" becomes 0x1B, 0x24. The input needs an even number of
    // digits, as bytes.hex() gives.
    const auto fromHex = [](std::string_view hex) {
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        }
        return bytes;
    };
    for (const std::vector<std::string>& set : sets) {
        const std::wstring expected = Widen(set.at(2), CP_UTF8);
        const std::wstring decoded = CUnicode::DecodeValue(fromHex(set.at(1)), VR::UT, set[0]);
        // The texts run to thousands of characters, so a failure shows four from the first
        // difference on. Equal texts leave two empty strings. If one text is just the start of the
        // other, the rest of the longer one remains, and the comparison still fails.
        const auto differing = static_cast<std::size_t>(std::ranges::mismatch(decoded, expected).in1 - decoded.begin());
        EXPECT_FALSE(expected.empty()) << set[0];
        EXPECT_EQ(decoded.substr(differing, 4), expected.substr(differing, 4)) << set[0] << " at " << differing;

        const std::string written = fromHex(set.at(3));
        // Text that can't be encoded counts as empty here, which never equals the expected bytes,
        // since those hold at least the codes of the set.
        const std::string encoded = CUnicode::EncodeValue(expected, VR::UT, set[0]).value_or("");
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(encoded, written).in1 - encoded.begin());
        // PrintToString makes escape characters and bytes above 127 readable in the message of a
        // failure.
        EXPECT_EQ(testing::PrintToString(encoded.substr(at, 8)), testing::PrintToString(written.substr(at, 8)))
            << set[0] << " at " << at;
    }
}

// Text that a host gives

constexpr Tag SpecificCharacterSet{0x0008, 0x0005};
constexpr Tag CodeMeaning{0x0008, 0x0104};
constexpr Tag ProcedureCodeSequence{0x0008, 0x1032};
constexpr Tag OtherPatientNames{0x0010, 0x1001};
constexpr Tag Occupation{0x0010, 0x2180};
constexpr Tag PatientComments{0x0010, 0x4000};
constexpr Tag ConceptNameCodeSequence{0x0040, 0xA043};
constexpr Tag PerformedProtocolCodeSequence{0x0040, 0x0260};

// The value decides what is stored: one text, an array of texts, a DicomDataSets collection for a
// sequence, or another attribute that is to be copied.
void Add(const Value& dataSet, Tag tag, const Variant& value) {
    dataSet.Get("Attributes").Call("Add", long{tag.group}, long{tag.element}, value);
}

// An empty string leaves Specific Character Set out altogether, which differs from adding it
// without a value. The class and instance UIDs are there because the header of a DICOM file names
// both.
Value NewDataSet(const char* characterSet) {
    const Value dataSet = Create("DicomDataSet");
    dataSet.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.66");
    dataSet.Put("InstanceUID", "1.2.3");
    if (*characterSet) {
        Add(dataSet, SpecificCharacterSet, characterSet);
    }
    return dataSet;
}

/// Its first item, which is new.
Value AddSequence(const Value& dataSet, Tag tag) {
    // The collection goes into the data set while it is empty and the item is made afterwards. The
    // item thus belongs to its root before it gets any text, an order that the tests of items
    // depend on.
    const Value items = Create("DicomDataSets");
    Add(dataSet, tag, items);
    return items.Call("AddNew");
}

Variant List(const std::vector<std::wstring>& texts) {
    Variant array = MakeArray(VT_BSTR, {{1, texts.size()}});
    // Detach hands each string over to the array, which frees its BSTRs when it is destroyed.
    // Without it, the temporary would free the string as soon as the lambda returns.
    std::ranges::transform(texts, SafeArray(array).Elements<BSTR>().begin(),
                           [](const std::wstring& text) { return Bstr(text).Detach(); });
    return array;
}

std::string Utf8Hex(std::wstring_view text) {
    std::string hex;
    for (const char byte : Narrow(text, CP_UTF8)) {
        hex += Format("%02x", static_cast<unsigned char>(byte));
    }
    return hex;
}

/// What pydicom reads at each path, as in Utf8Hex. A path names an element, as 00100010, or one of an item, as
/// 00081032/0/00080104 for item 0 of (0008,1032). A list's values are joined by backslashes.
std::vector<std::string> ReadWithPydicom(const Value& dataSet, const std::vector<std::string>& paths) {
    // The folder has to outlive the Python run, which opens the file written into it.
    const TempFolder folder;
    dataSet.Call("WriteFile", (folder / "a.dcm").wstring(), true);
    PeerCommand arguments{folder / "a.dcm"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    // Steps alternate between a sequence's tag and an item's index, and the last part is the
    // element: 00081032/0/00080104 opens item 0 of the sequence and then reads Code Meaning. Each
    // value is printed as the hex of its UTF-8, because a line break inside a text would otherwise
    // split it into two lines.
    const auto lines = RunPython(R"(
import sys, pydicom
data_set = pydicom.dcmread(sys.argv[1])
for path in sys.argv[2:]:
    *steps, tag = path.split('/')
    item = data_set
    for sequence, index in zip(steps[::2], steps[1::2]):
        item = item[int(sequence, 16)].value[int(index)]
    value = item[int(tag, 16)].value
    print(('\\'.join(map(str, value)) if isinstance(value, pydicom.multival.MultiValue) else str(value)).encode().hex())
)",
                                 arguments);
    std::vector<std::string> read;
    std::ranges::transform(lines, std::back_inserter(read), [](const auto& fields) { return fields.at(0); });
    return read;
}

// The Japanese and Korean names are those of PS3.5 annexes H and I.
TEST(CharacterSets, TextThatAHostGivesIsInEachSetThatTheDataSetNames) {
    // Each name and text fits its set. A set that starts with a backslash has an empty first
    // value, so the text begins in ASCII and reaches the other characters through escape
    // sequences. The Japanese and Korean names have all three component groups: alphabetic,
    // ideographic and phonetic. The euro sign is tried in GB18030 but not in GBK.
    const struct {
        const char* characterSet;
        std::wstring name;
        std::wstring text;
    } cases[] = {
        {"ISO_IR 192", L"M\u00FCller^Jos\u00E9", L"\u0141\u00F3d\u017A"},
        {"ISO_IR 100", L"M\u00FCller^Zo\u00EB", L"\u00D1and\u00FA"},
        {"ISO_IR 144", L"\u0418\u0432\u0430\u043D\u043E\u0432^\u041F\u0451\u0442\u0440",
         L"\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"ISO_IR 126", L"\u03A0\u03B1\u03C0\u03AC\u03C2^\u039D\u03AF\u03BA\u03BF\u03C2",
         L"\u0391\u03B8\u03AE\u03BD\u03B1"},
        {"\\ISO 2022 IR 87", L"Yamada^Tarou=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046",
         L"\u6771\u4EAC \u99C5"},
        {"\\ISO 2022 IR 149", L"Hong^Gildong=\u6D2A^\u5409\u6D1E=\uD64D^\uAE38\uB3D9", L"\uC11C\uC6B8"},
        {"ISO 2022 IR 100\\ISO 2022 IR 126", L"M\u00FCller^\u039D\u03AF\u03BA\u03BF\u03C2",
         L"Zo\u00EB \u0391\u03B8\u03AE\u03BD\u03B1"},
        {"GB18030", L"\u738B^\u5C0F\u4E1C", L"\u5317\u4EAC\u20AC"},
        {"GBK", L"\u738B^\u5C0F\u4E1C", L"\u5317\u4EAC"},
    };
    for (const auto& [characterSet, name, text] : cases) {
        SCOPED_TRACE(characterSet);
        const Value dataSet = NewDataSet(characterSet);
        dataSet.Put("Name", name);
        dataSet.Put("StudyDescription", text);
        Add(dataSet, Occupation, text);
        // The same text goes into elements of several kinds: names, short and long strings, a
        // list, text of two lines and an element inside an item. The backslash of the list and the
        // line break matter for sets with escape sequences, since the text after them starts in
        // the initial set again.
        Add(dataSet, OtherPatientNames, List({name, L"OLDER"}));
        Add(dataSet, PatientComments, text + L"\r\n" + text);
        Add(AddSequence(dataSet, ProcedureCodeSequence), CodeMeaning, text);
        EXPECT_THAT(ReadWithPydicom(
                        dataSet, {"00100010", "00081030", "00102180", "00101001", "00104000", "00081032/0/00080104"}),
                    ElementsAre(Utf8Hex(name), Utf8Hex(text), Utf8Hex(text), Utf8Hex(name + L"\\OLDER"),
                                Utf8Hex(text + L"\r\n" + text), Utf8Hex(text)));
    }
}

TEST(CharacterSets, AnAttributeGivenAsAValueIsCopiedAsItsTextAndNotAsItsBytes) {
    const std::wstring name = L"M\u00FCller^Jos\u00E9";
    const Value source = NewDataSet("ISO_IR 192");
    source.Put("Name", name);
    for (const char* characterSet : {"ISO_IR 192", "ISO_IR 100", "\\ISO 2022 IR 87\\ISO 2022 IR 100"}) {
        SCOPED_TRACE(characterSet);
        const Value copy = NewDataSet(characterSet);
        Add(copy, {0x0010, 0x0010}, source.Get("Attributes").Get("Item", 0x0010, 0x0010));
        EXPECT_THAT(ReadWithPydicom(copy, {"00100010"}), ElementsAre(Utf8Hex(name)));
    }
}

// An item without a set of its own is in its root's (PS3.5 section 6.1.2.5.1). One that is in no data set yet is in the
// code page, as a data set without a set is, until it is put into one.
TEST(CharacterSets, AnItemIsInTheSetOfTheDataSetThatHoldsItWhicheverComesFirst) {
    const std::wstring text = L"\u0141\u00F3d\u017A M\u00FCller";
    // Text for items outside any data set keeps to letters that the code page is expected to have;
    // the Polish letters in the longer text are given to items that already have a root in UTF-8.
    const std::wstring inCodePage = L"M\u00FCller";
    const Value dataSet = NewDataSet("ISO_IR 192");

    const Value placedFirst = AddSequence(dataSet, ProcedureCodeSequence);
    Add(placedFirst, CodeMeaning, text);
    // This item gets its text while it stands alone and joins the sequence afterwards as item 1,
    // so its text has to be carried over from the code page to UTF-8.
    const Value filledFirst = Create("DicomDataSet");
    Add(filledFirst, CodeMeaning, inCodePage);
    dataSet.Get("Attributes").Get("Item", 0x0008, 0x1032).Get("Value").Call("Add", filledFirst);
    Add(AddSequence(placedFirst, ConceptNameCodeSequence), CodeMeaning, text);

    // Here two levels are built outside the data set. Adding items to it has to reach the inner
    // item as well, whose text was given before, and the outer item must take UTF-8 text from then
    // on.
    const Value items = Create("DicomDataSets");
    const Value nested = Create("DicomDataSets");
    Add(nested.Call("AddNew"), CodeMeaning, inCodePage);
    const Value outer = items.Call("AddNew");
    Add(outer, ConceptNameCodeSequence, nested);
    Add(dataSet, PerformedProtocolCodeSequence, items);
    Add(outer, CodeMeaning, text);

    // A set of its own outranks the root's: this item is written in Latin-1 within a UTF-8 data
    // set, and pydicom has to read it that way.
    const Value ownSet = AddSequence(dataSet, ConceptNameCodeSequence);
    Add(ownSet, SpecificCharacterSet, "ISO_IR 100");
    Add(ownSet, CodeMeaning, L"Zo\u00EB");

    EXPECT_THAT(
        ReadWithPydicom(dataSet, {"00081032/0/00080104", "00081032/1/00080104", "00081032/0/0040a043/0/00080104",
                                  "00400260/0/00080104", "00400260/0/0040a043/0/00080104", "0040a043/0/00080104"}),
        ElementsAre(Utf8Hex(text), Utf8Hex(inCodePage), Utf8Hex(text), Utf8Hex(text), Utf8Hex(inCodePage),
                    Utf8Hex(L"Zo\u00EB")));
    // Read back through the host, both items give their text without being told the root, although
    // neither has a set of its own.
    EXPECT_EQ(placedFirst.Get("Attributes").Get("Item", 0x0008, 0x0104).Get("UnicodeValue").WideText(), text);
    EXPECT_EQ(filledFirst.Get("Attributes").Get("Item", 0x0008, 0x0104).Get("UnicodeValue").WideText(), inCodePage);

    // A set that comes after the sequence holds for what its items are given from then on.
    const Value later = NewDataSet("");
    const Value item = AddSequence(later, ProcedureCodeSequence);
    Add(later, SpecificCharacterSet, "ISO_IR 192");
    Add(item, CodeMeaning, text);
    EXPECT_THAT(ReadWithPydicom(later, {"00081032/0/00080104"}), ElementsAre(Utf8Hex(text)));
}

}  // namespace
}  // namespace halvane::test
