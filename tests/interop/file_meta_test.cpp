/*
 * Checks which SOP Class and Instance UIDs end up in the file meta information when a data set is
 * read, perhaps edited, and written again. The files are written through the host's objects and
 * read by pydicom scripts that print one line for each file. The first test compares copies with
 * their originals in three transfer syntaxes. The second removes or adds UIDs first, compares the
 * lines with expected ones, and then searches the raw bytes for the old instance UIDs.
 */
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "support/host.h"
#include "support/peer.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

/// For each file named, how pydicom takes it, and the instance that its file meta information names.
constexpr char PydicomIdentity[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
for name in sys.argv[1:]:
    try:
        data_set = pydicom.dcmread(name)
        meta = data_set.file_meta
        print(type(data_set).__name__, meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID)
    except Exception as error:
        print('error', type(error).__name__, error)
)";

// All but the last have their identity in the file meta information alone.
TEST(FileMetaInterop, ACopyInEachSyntaxNamesTheInstanceThatItsOriginalNames) {
    const TempFolder folder;
    std::vector<fs::path> originals;
    std::vector<fs::path> copies;
    for (const char* sample :
         {"chrSQEncoding.dcm", "no_meta_group_length.dcm", "UN_sequence.dcm", "priv_SQ.dcm", "CT_small.dcm"}) {
        const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile(sample).wstring());
        for (const char* syntax :
             {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            // Originals and copies grow together, three entries for each sample, so the same index
            // means the same pair in both lists.
            copies.push_back(folder / std::to_string(copies.size()));
            dataSet.Call("WriteFile", copies.back().wstring(), true, syntax);
            originals.push_back(SampleFile(sample));
        }
    }
    const std::vector<std::string> expected = PeerLinesFor({"python3", "-c", PydicomIdentity}, originals);
    const std::vector<std::string> actual = PeerLinesFor({"python3", "-c", PydicomIdentity}, copies);
    // Guards the indexing below: the script prints an error line even for a file it cannot read,
    // so the number of lines should equal the number of files.
    ASSERT_EQ(actual.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        EXPECT_EQ(actual[index], expected[index]) << originals[index];
    }
}

/// For each file named, the SOP Class and Instance UIDs that its file meta information and its data set give, with "-"
/// for an absent element.
constexpr char PydicomBothIdentities[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
for name in sys.argv[1:]:
    data_set = pydicom.dcmread(name)
    meta = data_set.file_meta
    print(*(str(part.get(keyword, '-')) for part, keyword in ((meta, 'MediaStorageSOPClassUID'),
        (meta, 'MediaStorageSOPInstanceUID'), (data_set, 'SOPClassUID'), (data_set, 'SOPInstanceUID'))), sep='|')
)";

// A host de-identifies by removing the UIDs; the meta information must not bring them back.
TEST(FileMetaInterop, AnIdentityThatTheHostRemovedIsNamedNowhereInTheFileAndOneGivenSinceIsNamed) {
    const std::string ct = "1.2.840.10008.5.1.4.1.1.2";
    const std::string ctInstance = "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322";
    const std::string mr = "1.2.840.10008.5.1.4.1.1.4";
    const std::string mrInstance = "1.3.12.2.1107.5.2.30.25663.200903310936104516220362";
    const std::string given = "1.2.826.0.1.3680043.10.1.77";
    // One edit to an element of group 0008: it is either removed or, if isRemoved is false, set to
    // the UID in given. The steps of a case run in order.
    struct Step {
        long element;
        bool isRemoved;
    };
    constexpr Step RemoveClass{0x0016, true};
    constexpr Step RemoveInstance{0x0018, true};
    constexpr Step GiveInstance{0x0018, false};
    // An identity has four fields: class and instance from the meta information, then both from
    // the data set. When the instance is removed from CT_small.dcm, the line is the class, an
    // empty field, the class and a dash: the meta element remains without a value, while the data
    // set has no such element. In the last case a UID is given and removed again, and the one
    // first read from the meta information must not return.
    const struct {
        const char* collection;
        const char* sample;
        std::vector<Step> steps;
        std::string identity;
    } cases[] = {
        {"DicomDataSets", "CT_small.dcm", {RemoveInstance}, ct + '|' + '|' + ct + "|-"},
        {"DicomDataSets", "CT_small.dcm", {RemoveClass}, '|' + ctInstance + "|-|" + ctInstance},
        {"DicomDataSets", "CT_small.dcm", {RemoveClass, RemoveInstance}, "||-|-"},
        {"DicomImages", "CT_small.dcm", {RemoveInstance}, ct + '|' + '|' + ct + "|-"},
        {"DicomImages", "CT_small.dcm", {RemoveClass}, '|' + ctInstance + "|-|" + ctInstance},
        {"DicomImages", "CT_small.dcm", {RemoveInstance, GiveInstance}, ct + '|' + given + '|' + ct + '|' + given},
        // Its identity is in the meta information alone, until the host gives it one of its own.
        {"DicomDataSets", "chrSQEncoding.dcm", {}, mr + '|' + mrInstance + "|-|-"},
        {"DicomDataSets", "chrSQEncoding.dcm", {GiveInstance}, mr + '|' + given + "|-|" + given},
        {"DicomDataSets", "chrSQEncoding.dcm", {GiveInstance, RemoveInstance}, mr + "||-|-"},
    };
    const TempFolder folder;
    std::vector<fs::path> copies;
    for (const auto& [collection, sample, steps, identity] : cases) {
        // The same edits are made through DicomDataSets and DicomImages, since either object can
        // write the file.
        const Value dataSet = Create(collection).Call("ReadFile", SampleFile(sample).wstring());
        for (const auto& [element, isRemoved] : steps) {
            if (isRemoved) {
                dataSet.Get("Attributes").Call("Remove", 0x0008, element);
            } else {
                dataSet.Get("Attributes").Call("Add", 0x0008, element, given);
            }
        }
        // There is one copy for each case, so the index of a copy also finds its case further
        // down.
        copies.push_back(folder / std::to_string(copies.size()));
        dataSet.Call("WriteFile", copies.back().wstring(), true, uid::ExplicitVRLittleEndian);
    }
    const std::vector<std::string> actual = PeerLinesFor({"python3", "-c", PydicomBothIdentities}, copies);
    ASSERT_EQ(actual.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        SCOPED_TRACE(copies[index]);
        EXPECT_EQ(actual[index], cases[index].identity);
        const std::string bytes = ReadText(copies[index]);
        for (const std::string& instance : {ctInstance, mrInstance}) {
            // The script looks at four elements, but a UID could survive elsewhere in the file.
            // The whole file is therefore searched, and an original instance UID may occur in it
            // just when the expected identity contains it. Both UIDs are tried on each copy, so a
            // CT file must not hold the MR one either.
            EXPECT_EQ(bytes.find(instance) != std::string::npos,
                      cases[index].identity.find(instance) != std::string::npos);
        }
    }
}

}  // namespace
}  // namespace halvane::test
