#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "frame/uids.h"
#include "platform/format.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

/// An element in the notation of pydicom_values.py.
struct Listed {
    std::string vr;
    std::string value;
};

/// By path: "300A00B0/1/300A00C2" lies in the first item of a sequence.
using Listing = std::map<std::string, Listed>;

const std::string Photometric = "00280004";
const std::string PixelData = "7FE00010";

const std::set<std::string> UnsupportedSyntax{"693_J2KI.dcm",
                                              "GDCMJ2K_TextGBR.dcm",
                                              "J2K_pixelrep_mismatch.dcm",
                                              "JPEG2000.dcm",
                                              "MR_small_jp2klossless.dcm",
                                              "JPEG2000-embedded-sequence-delimiter.dcm",
                                              "SC_rgb_gdcm_KY.dcm",
                                              "image_dfl.dcm",
                                              "MR_small_jpeg_ls_lossless.dcm"};
/// Cut short, shifted by a byte, or in implicit VR without saying so.
const std::set<std::string> Damaged{"MR_truncated.dcm", "rtplan_truncated.dcm", "no_meta.dcm", "SC_rgb_jpeg.dcm"};

fs::path Samples() {
    return SampleFile("CT_small.dcm").parent_path().parent_path();
}

bool IsReadableSample(const fs::path& name) {
    const std::string file = name.filename().string();
    const bool isDicom = name.extension() == ".dcm" || (!name.has_extension() && file != "README");
    return isDicom && !UnsupportedSyntax.contains(file) && !Damaged.contains(file);
}

// Their reading

std::map<std::string, Listing> ListWithPydicom(const PeerCommand& folders) {
    const TempFolder scratch;
    PeerCommand command{"python3", SourceFolder() / "tests/interop/pydicom_values.py", scratch / "values"};
    command.insert(command.end(), folders.begin(), folders.end());
    const PeerResult result = RunPeer(command);
    EXPECT_EQ(result.status, 0) << result.output;

    const std::string text = ReadText(scratch / "values");
    std::map<std::string, Listing> files;
    Listing* current = nullptr;
    for (const std::string_view line : Split(text, '\n')) {
        const std::vector<std::string_view> fields = Split(line, '\t');
        if (fields[0] == "file") {
            current = &files[std::string(fields[1])];
        } else if (fields.size() == 3) {
            current->emplace(fields[0], Listed{std::string(fields[1]), std::string(fields[2])});
        }
    }
    return files;
}

// Ours

std::string Hex(const void* data, std::size_t size) {
    std::string hex;
    for (const std::uint8_t byte : std::span(static_cast<const std::uint8_t*>(data), size)) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 0xF];
    }
    return hex;
}

template <class Bytes>
std::string Hex(const Bytes& bytes) {
    return Hex(bytes.data(), bytes.size());
}

std::string TextOf(const Value& value) {
    if (SYSTEMTIME time; value.Type() == VT_DATE && VariantTimeToSystemTime(value.date, &time)) {
        return Format("%04i%02i%02i%02i%02i%02i", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                      time.wSecond);
    }
    std::string joined;
    for (const std::wstring& text : value.IsArray() ? value.Array<std::wstring>() : std::vector{value.WideText()}) {
        joined += '\\' + std::string(Trim(Narrow(text, CP_UTF8)));
    }
    return joined.substr(1, joined.find_last_not_of('='));  // pydicom drops a name's empty last component groups
}

/// A host's numbers 0xggggeeee as PS3.5 stores the tags, group first.
std::string TagBytes(const Value& value) {
    std::string bytes;
    for (const long number : value.IsArray() ? value.Array<long>() : std::vector{value.Long()}) {
        const std::uint16_t numbers[] = {static_cast<std::uint16_t>(number >> 16), static_cast<std::uint16_t>(number)};
        bytes.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    }
    return bytes;
}

std::string HexValue(const Value& attribute, const std::string& vr, const Value& characterSet) {
    const Value value = attribute.Get("UnicodeValue2", characterSet);
    if (value.IsNull()) {
        return "";
    }
    if (vr == "UN") {
        return Hex(attribute.Get("RawData", 1).Bytes());
    }
    if (value.Type() == VT_DATE || (value.Type() & VT_TYPEMASK) == VT_BSTR) {
        return Hex(TextOf(value));
    }
    if (vr == "AT") {
        return Hex(TagBytes(value));
    }
    return value.IsArray() ? Hex(value.Bytes()) : Hex(&value.llVal, vr == "US" ? 2 : VariantValueSize(value.Type()));
}

/// A private element that has lost its VR to an implicit syntax gets it back from `known`, as a host would see to.
void List(const Value& dataSet, Value characterSet, const std::string& prefix, const Listing& known, Listing& listing) {
    const Value attributes = dataSet.Get("Attributes");
    if (attributes.Get("Item", 8, 5).Get("Exists").Bool()) {
        characterSet = dataSet;
    }
    for (const Value& attribute : attributes.Items()) {
        const std::string path =
            prefix + Format("%04X%04X", attribute.Get("Group").Long(), attribute.Get("Element").Long());
        std::string vr = attribute.Get("VR").Text();
        if (vr == "UN" && known.contains(path) && known.at(path).vr != "SQ") {
            attribute.Put("VR", vr = known.at(path).vr);
        }
        if (vr != "SQ") {
            listing[path] = {vr, HexValue(attribute, vr, characterSet)};
            continue;
        }
        const long count = attribute.Get("VM").Long();
        listing[path] = {vr, Hex(&count, sizeof count)};
        for (long item = 1; item <= count; ++item) {
            List(attribute.Get("ValueByIndex", item), characterSet, Format("%s/%i/", path, item), known, listing);
        }
    }
}

Value Read(const fs::path& file) {
    return Create("DicomDataSets").Call("ReadFile", fs::path(file).make_preferred().wstring());
}

Listing List(const Value& dataSet, const Listing& known = {}) {
    Listing listing;
    List(dataSet, dataSet, "", known, listing);
    return listing;
}

// Comparison

/// Where a directory's records stand in the file, as its offsets tell.
const std::set<std::string> DirectoryOffsets{"00041200", "00041202", "00041400", "00041420", "00041504"};

/// Lengths, padding and the offsets of records belong to the encoding (dicomdir_test.cpp sees to the offsets). A
/// DICOMDIR has its SOP Instance UID in the file meta information alone.
bool IsCompared(const std::string& path, const Listing& listing) {
    const std::string tag = path.substr(path.find_last_of('/') + 1);
    const bool isDirectory = listing.contains("00041220") && !listing.contains("00080016");
    return !path.ends_with("0000") && path != "FFFCFFFC" && !DirectoryOffsets.contains(tag) &&
           (path != "00080018" || !isDirectory);
}

/// In implicit VR a private sequence of defined length is only bytes to us. pydicom is told its VR, and checks it.
bool IsInUnknownSequence(const std::string& path, const Listing& expected, const Listing& actual) {
    const std::string top = path.substr(0, path.find('/'));
    return expected.contains(top) && expected.at(top).vr == "SQ" && actual.contains(top) && actual.at(top).vr == "UN";
}

std::vector<std::string> Differences(const Listing& expected, const Listing& actual) {
    const auto show = [](const Listing& listing, const std::string& path) {
        return listing.contains(path) ? listing.at(path).vr + " " + listing.at(path).value.substr(0, 60) : "nothing";
    };
    Listing all = expected;
    all.insert(actual.begin(), actual.end());
    std::vector<std::string> differences;
    for (const auto& [path, element] : all) {
        const bool same = expected.contains(path) && actual.contains(path) && actual.at(path).value == element.value;
        if (!same && IsCompared(path, all) && !IsInUnknownSequence(path, expected, actual)) {
            differences.push_back(path + ": " + show(actual, path) + " for " + show(expected, path));
        }
    }
    return differences;
}

constexpr std::array Syntaxes{uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian};

void CheckAndRewrite(const std::string& name, Listing& expected, const TempFolder& copies) {
    const Value dataSet = Read(Samples() / name);
    const Listing ours = List(dataSet);
    // Other tests hold the decoders against a peer's. Here the decoded pixels have to survive rewriting.
    const bool compressed = expected.contains(PixelData) && expected.at(PixelData).value.empty();
    if (compressed) {
        expected[PixelData] = ours.at(PixelData);
    }
    EXPECT_THAT(Differences(expected, ours), testing::IsEmpty());
    if (compressed && expected.contains(Photometric) &&
        expected.at(Photometric).value == Hex(std::string("YBR_FULL_422"))) {
        expected.at(Photometric).value = Hex(std::string("YBR_FULL"));  // decoded frames keep all their chroma
    }

    for (const char* syntax : Syntaxes) {
        const fs::path copy = copies / syntax / name;
        fs::create_directories(copy.parent_path());
        dataSet.Call("WriteFile", copy.wstring(), true, syntax);
        const Listing reread = List(Read(copy), expected);
        EXPECT_THAT(Differences(expected, reread), testing::IsEmpty()) << syntax;
    }
}

TEST(SampleValues, AreThoseThatPydicomReadsAlsoAfterRewritingInEachUncompressedSyntax) {
    std::map<std::string, Listing> samples = ListWithPydicom({Samples()});
    std::erase_if(samples, [](const auto& sample) { return !IsReadableSample(sample.first); });
    ASSERT_GT(samples.size(), 100U);

    const TempFolder copies;
    for (auto& sample : samples) {
        SCOPED_TRACE(sample.first);
        EXPECT_NO_THROW(CheckAndRewrite(sample.first, sample.second, copies));
    }

    const std::map<std::string, Listing> rewritten = ListWithPydicom({Samples(), copies.Path()});
    EXPECT_EQ(rewritten.size(), samples.size() * Syntaxes.size());
    for (const auto& [name, actual] : rewritten) {
        EXPECT_THAT(Differences(samples.at(name.substr(name.find('/') + 1)), actual), testing::IsEmpty()) << name;
    }
}

/// For each file named, every element as pydicom reads it, in one line: "path VR value" with the bytes of a value that
/// it keeps as bytes in hex, and a sequence's number of items.
constexpr char PydicomElements[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
def elements(data_set, prefix=''):
    for element in data_set:
        path, vr = f'{prefix}{element.tag:08X}', getattr(element.VR, 'value', element.VR)
        if element.VR == 'SQ':
            yield f'{path} SQ {len(element.value)}'
            for index, item in enumerate(element.value):
                yield from elements(item, f'{path}/{index + 1}/')
        else:
            value = element.value
            yield f'{path} {vr} {value.hex() if isinstance(value, bytes) else value}'
for name in sys.argv[1:]:
    try:
        print(' | '.join(elements(pydicom.dcmread(name, force=True))))
    except Exception as error:
        print('error', type(error).__name__, error)
)";

std::vector<std::string> ElementsThatPydicomReads(const std::vector<fs::path>& files) {
    return PeerLinesFor({"python3", "-c", PydicomElements}, files);
}

/// Copies of the data set in each uncompressed syntax.
std::vector<fs::path> WriteInEachSyntax(const Value& dataSet, const fs::path& folder, const std::string& name) {
    std::vector<fs::path> copies;
    for (const char* syntax : Syntaxes) {
        copies.push_back(folder / (name + syntax + ".dcm"));
        dataSet.Call("WriteFile", copies.back().wstring(), true, syntax);
    }
    return copies;
}

// PS3.5 6.2: text is padded with a space, UI and binary values with NUL. An element that no dictionary knows is read
// from implicit VR as bytes, and is written as UN in explicit VR.
TEST(SampleValues, AnOddValueIsPaddedAsItsVRSaysInEachSyntax) {
    const Value dataSet = Read(SampleFile("meta_missing_tsyntax.dcm"));
    const Value attributes = dataSet.Get("Attributes");
    const std::vector<std::uint8_t> odd{0x4F, 0x42, 0x01};
    attributes.Call("AddExplicit", 0x0042, 0x0011, "OB", MakeArray(std::span<const std::uint8_t>(odd)));
    attributes.Call("Add", 0x0010, 0x0010, "Doe^Jon");
    attributes.Call("Add", 0x0020, 0x000D, "1.2.3");
    const TempFolder folder;
    const std::vector<fs::path> copies = WriteInEachSyntax(dataSet, folder.Path(), "padded");
    const std::vector<std::string> listings = ElementsThatPydicomReads(copies);
    ASSERT_EQ(listings.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        SCOPED_TRACE(copies[index]);
        const std::vector<std::string_view> elements = Split(listings[index], '|');
        for (const char* expected : {"00010001/1/00010002 UN 4e657374656420535100", "00100010 PN Doe^Jon",
                                     "0020000D UI 1.2.3", "00420011 OB 4f420100"}) {
            EXPECT_THAT(elements, testing::Contains(HasSubstr(expected))) << listings[index];
        }
        const std::string bytes = ReadText(copies[index]);
        EXPECT_THAT(bytes, HasSubstr("Doe^Jon "));
        EXPECT_THAT(bytes, HasSubstr(std::string("1.2.3\0", 6)));
    }
}

// PS3.5 7.5 and 6.2.2: in implicit VR, only an undefined length tells a reader that an unknown tag holds a sequence.
TEST(SampleValues, APrivateSequenceOfAnImplicitFileStaysASequenceAfterEachRewriting) {
    const std::string expected =
        "00010001 SQ 1 | 00010001/1/00010001 SQ 1 | "
        "00010001/1/00010001/1/00010001 UN 446f75626c65204e6573746564205351 | "
        "00010001/1/00010002 UN 4e657374656420535100 | 7FE00010 ";
    const TempFolder folder;
    std::vector<fs::path> copies = WriteInEachSyntax(Read(SampleFile("nested_priv_SQ.dcm")), folder.Path(), "first");
    // The module reads its own implicit copy, and writes it again.
    const std::vector<fs::path> again = WriteInEachSyntax(Read(copies.front()), folder.Path(), "again");
    copies.insert(copies.end(), again.begin(), again.end());
    const std::vector<std::string> listings = ElementsThatPydicomReads(copies);
    ASSERT_EQ(listings.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        // Pixel Data is OB or OW by Bits Allocated, which the file lacks.
        EXPECT_EQ(listings[index].substr(0, expected.size()), expected) << copies[index];
    }

    for (const fs::path& copy : {copies[0], again[0]}) {
        const PeerResult dump = RunPeer({"dcmdump", copy});
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_THAT(dump.output, HasSubstr("\n(0001,0001) SQ (Sequence with undefined length #=1)"));
        EXPECT_THAT(dump.output, HasSubstr("\n    (0001,0001) SQ (Sequence with undefined length #=1)"));
    }
}

/// A Part 10 file of the Secondary Capture class.
Value NewDataSet() {
    const Value dataSet = Create("DicomDataSet");
    dataSet.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.7");
    dataSet.Put("InstanceUID", "1.2.3.4");
    return dataSet;
}

// PS3.5 6.2: an AT value is a group number and then an element number.
TEST(WrittenValues, OfAttributeTagsAreTheTagsThatTheHostNamesInEachSyntax) {
    const Value dataSet = NewDataSet();
    const Value attributes = dataSet.Get("Attributes");
    const Variant pointers = MakeArray(VT_VARIANT, {{1, 2}});
    std::ranges::copy(std::initializer_list<Variant>{0x00181063, "(0018,1065)"},
                      SafeArray(pointers).Elements<Variant>().begin());
    attributes.Call("Add", 0x0028, 0x0009, pointers);
    attributes.Call("Add", 0x0020, 0x9165, "00200032");
    attributes.Call("AddExplicit", 0x0020, 0x9167, "AT", static_cast<long>(0xFFFEE000));
    const TempFolder folder;
    const std::vector<fs::path> copies = WriteInEachSyntax(dataSet, folder.Path(), "tags");
    const std::vector<std::string> listings = ElementsThatPydicomReads(copies);
    ASSERT_EQ(listings.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        SCOPED_TRACE(copies[index]);
        EXPECT_THAT(listings[index], HasSubstr("00209165 AT (0020, 0032) | 00209167 AT (fffe, e000) | "
                                               "00280009 AT [(0018, 1063), (0018, 1065)]"));
        const Value copy = Read(copies[index]).Get("Attributes");
        EXPECT_THAT(copy.Get("Item", 0x0028, 0x0009).Get("Value").Array<long>(), ElementsAre(0x00181063, 0x00181065));
        EXPECT_EQ(copy.Get("Item", 0x0020, 0x9165).Get("Value").Long(), 0x00200032);
        EXPECT_EQ(copy.Get("Item", 0x0020, 0x9167).Get("Value").Long(), static_cast<long>(0xFFFEE000));
    }
}

// PS3.5 7.5: in implicit VR a reader takes the value of a sequence's tag for items.
TEST(WrittenValues, UnderASequencesTagAreRefusedInImplicitVRAndLeaveNoFile) {
    const Value given = NewDataSet();
    given.Get("Attributes").Call("AddExplicit", 0x0008, 0x1140, "LO", "AB");
    const TempFolder folder;
    const fs::path original = folder / "explicit.dcm";
    given.Call("WriteFile", original.wstring(), true, uid::ExplicitVRLittleEndian);
    const Value dataSet = Read(original);

    const fs::path implicit = folder / "implicit.dcm";
    EXPECT_EQ(ErrorOf([&] { dataSet.Call("WriteFile", implicit.wstring(), true, uid::ImplicitVRLittleEndian); }),
              Error::ValueUnderSequenceTag);
    EXPECT_FALSE(fs::exists(implicit));
    // A refused write over a file keeps it as it was, which pydicom reads below.
    EXPECT_EQ(ErrorOf([&] { dataSet.Call("WriteFile", original.wstring(), false); }), Error::ValueUnderSequenceTag);

    std::vector<fs::path> copies{original};
    for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
        copies.push_back(folder / (std::string(syntax) + ".dcm"));
        dataSet.Call("WriteFile", copies.back().wstring(), true, syntax);
    }
    for (const std::string& listing : ElementsThatPydicomReads(copies)) {
        EXPECT_THAT(listing, HasSubstr("00081140 LO AB"));
    }
}

// PS3.5 7.5: written back, an item among the elements would begin an item there for every reader.
TEST(WrittenValues, OfAStrayItemAreRefusedAndLeaveNoFile) {
    const Value given = NewDataSet();
    given.Get("Attributes").Call("AddExplicit", 0x0011, 0x0010, "LO", "ABCD");
    const TempFolder folder;
    const fs::path stray = folder / "stray.dcm";
    given.Call("WriteFile", stray.wstring(), true, uid::ExplicitVRLittleEndian);
    // The private element becomes an item of the same length among the elements.
    std::string bytes = ReadText(stray);
    const std::string element("\x11\x00\x10\x00LO\x04\x00", 8);
    ASSERT_NE(bytes.find(element), bytes.npos);
    bytes.replace(bytes.find(element), element.size(), std::string("\xFE\xFF\x00\xE0\x04\x00\x00\x00", 8));
    WriteText(stray, bytes);

    const Value dataSet = Read(stray);
    for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian}) {
        const fs::path copy = folder / (std::string(syntax) + ".dcm");
        EXPECT_EQ(ErrorOf([&] { dataSet.Call("WriteFile", copy.wstring(), true, syntax); }), Error::ItemTagAsElement);
        EXPECT_FALSE(fs::exists(copy));
    }
}

// PS3.5 7.5 and 6.2.2: in implicit VR only an undefined length tells a reader that an unknown tag holds a sequence.
// pydicom takes one for a sequence only by its first item, so it judges the explicit copies alone.
TEST(WrittenValues, OfAnEmptyPrivateSequenceAreASequenceInEachSyntax) {
    const Value given = NewDataSet();
    given.Get("Attributes").Call("AddExplicit", 0x0009, 0x1001, "SQ", Variant::Null());
    given.Get("Attributes").Call("Add", 0x0010, 0x0020, "ID");
    const TempFolder folder;
    const fs::path original = folder / "explicit.dcm";
    given.Call("WriteFile", original.wstring(), true, uid::ExplicitVRLittleEndian);
    const std::vector<fs::path> copies = WriteInEachSyntax(Read(original), folder.Path(), "empty");

    const PeerResult dump = RunPeer({"dcmdump", copies.front()});
    EXPECT_EQ(dump.status, 0) << dump.output;
    EXPECT_THAT(dump.output, HasSubstr("\n(0009,1001) SQ (Sequence with undefined length #=0)"));
    EXPECT_THAT(dump.output, HasSubstr("\n(0010,0020) LO [ID]"));
    const Value sequence = Read(copies.front()).Get("Attributes").Get("Item", 0x0009, 0x1001);
    EXPECT_EQ(sequence.Get("VR").Text(), "SQ");
    EXPECT_EQ(sequence.Get("VM").Long(), 0);

    for (const std::string& listing : ElementsThatPydicomReads({copies.begin() + 1, copies.end()})) {
        EXPECT_THAT(listing, HasSubstr("00091001 SQ 0 | 00100020 LO ID"));
    }
}

// PS3.10 7.1: group 0002 is the file meta information's; group 0000 is a command's.
TEST(WrittenValues, OfTheMetaInformationAndCommandGroupsStayOutOfAFilesDataSet) {
    const Value dataSet = Create("DicomDataSet");
    dataSet.Call("MakeDictionary");
    dataSet.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.7");
    dataSet.Put("InstanceUID", "1.2.3.4");
    const TempFolder folder;
    const fs::path file = folder / "dictionary.dcm";
    dataSet.Call("WriteFile", file.wstring(), true);

    const PeerResult dump = RunPeer({"dcmdump", "+P", "0002,0002", "+P", "0000,0100", "+P", "0002,0016", file});
    EXPECT_EQ(dump.status, 0) << dump.output;
    EXPECT_EQ(dump.output,
              "(0002,0002) UI =SecondaryCaptureImageStorage            #  26, 1 MediaStorageSOPClassUID\n");
    const PeerResult validation = RunPeer({"dciodvfy", file});
    EXPECT_THAT(validation.output, Not(HasSubstr("Tags out of order")));
    EXPECT_THAT(validation.output, Not(HasSubstr("Group Length")));
}

TEST(SampleValues, OfUnsupportedAndDamagedFilesGiveANumberedError) {
    for (const std::set<std::string>& names : {UnsupportedSyntax, Damaged}) {
        for (const std::string& name : names) {
            const Error error = ErrorOf([&] { List(Read(SampleFile(name))); });
            EXPECT_THAT(error, testing::Not(testing::AnyOf(NoError, Error::ProcessorFault, Error::PixelDataAccess,
                                                           Error::System)))
                << name;
        }
    }
}

}  // namespace
}  // namespace halvane::test
