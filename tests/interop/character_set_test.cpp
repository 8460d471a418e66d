#include "data/character_set.h"

#include <gmock/gmock.h>

#include <sstream>

#include "platform/text.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

/// The fields of each line that a Python program prints, in UTF-8 and separated by tabs.
std::vector<std::vector<std::string>> RunPython(const char* program, const PeerArgument& argument = "") {
    const PeerResult result = RunPeer({"python3", "-X", "utf8", "-W", "ignore", "-c", program, argument});
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::vector<std::string>> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        const std::vector<std::string_view> fields = Split(line, '\t');
        lines.emplace_back(fields.begin(), fields.end());
    }
    return lines;
}

/// Appends each name after a bar. Like pydicom, it leaves out empty component groups at a name's end.
void AppendNames(const Value& value, std::string& names) {
    for (std::wstring name : value.Type() & VT_ARRAY ? value.Array<std::wstring>() : std::vector{value.WideText()}) {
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
        if ((vr != "SQ" && vr != "PN") || attribute.Get("Value").IsNull()) {
            continue;
        }
        if (vr == "PN") {
            AppendNames(hasOwnSet ? attribute.Get("UnicodeValue") : attribute.Get("UnicodeValue2", root), names);
            continue;
        }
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
                                   SampleFile("chrH31.dcm").parent_path());
    ASSERT_FALSE(samples.empty());
    for (const std::vector<std::string>& sample : samples) {
        const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile(sample.at(0)).wstring());
        EXPECT_EQ(NamesIn(dataSet, dataSet), sample.at(1)) << sample[0];
    }
}

TEST(CharacterSets, EveryCharacterOfEverySetDecodesAsInPython) {
    const auto sets = RunPython(R"(
def show(term, codec, codes, escape=b'', to_codec=lambda code: code):
    pairs = [(code, to_codec(code).decode(codec, 'replace')) for code in codes]
    pairs = [(code, text) for code, text in pairs if len(text) == 1 and text != '\ufffd']
    print(term, (escape + b''.join(code for code, _ in pairs)).hex(), ''.join(text for _, text in pairs), sep='\t')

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
show('\\ISO 2022 IR 87', 'iso2022_jp', squares(0x21)[2 * 94:], b'\x1b$B', lambda code: b'\x1b$B' + code)
show('\\ISO 2022 IR 159', 'iso2022_jp_2', squares(0x21)[2 * 94:], b'\x1b$(D', lambda code: b'\x1b$(D' + code)
show('\\ISO 2022 IR 149', 'euc_kr', squares(0xA1), b'\x1b$)C')
show('GB18030', 'gb18030', [chr(c).encode('gb18030') for c in [*range(32, 0xD800), *range(0xE000, 0x10000),
                                                               *range(0x10000, 0x110000, 1023), 0x10FFFF]])
)");
    ASSERT_FALSE(sets.empty());
    for (const std::vector<std::string>& set : sets) {
        std::string bytes;
        for (std::size_t i = 0; i < set.at(1).size(); i += 2) {
            bytes += static_cast<char>(std::stoi(set[1].substr(i, 2), nullptr, 16));
        }
        const std::wstring expected = Widen(set.at(2), CP_UTF8);
        const std::wstring decoded = CUnicode::DecodeValue(bytes, VR::UT, set[0]);
        const auto differing = static_cast<std::size_t>(std::ranges::mismatch(decoded, expected).in1 - decoded.begin());
        EXPECT_FALSE(expected.empty()) << set[0];
        EXPECT_EQ(decoded.substr(differing, 4), expected.substr(differing, 4)) << set[0] << " at " << differing;
    }
}

}  // namespace
}  // namespace halvane::test
