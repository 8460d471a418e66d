#include <gtest/gtest.h>

#include "frame/uids.h"
#include "support/host.h"
#include "support/peer.h"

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

// The first three have their identity in the file meta information alone.
TEST(FileMetaInterop, ACopyInEachSyntaxNamesTheInstanceThatItsOriginalNames) {
    const TempFolder folder;
    std::vector<fs::path> originals;
    std::vector<fs::path> copies;
    for (const char* sample : {"chrSQEncoding.dcm", "no_meta_group_length.dcm", "UN_sequence.dcm", "CT_small.dcm"}) {
        const Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile(sample).wstring());
        for (const char* syntax :
             {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            copies.push_back(folder / std::to_string(copies.size()));
            dataSet.Call("WriteFile", copies.back().wstring(), true, syntax);
            originals.push_back(SampleFile(sample));
        }
    }
    const std::vector<std::string> expected = PeerLinesFor({"python3", "-c", PydicomIdentity}, originals);
    const std::vector<std::string> actual = PeerLinesFor({"python3", "-c", PydicomIdentity}, copies);
    ASSERT_EQ(actual.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        EXPECT_EQ(actual[index], expected[index]) << originals[index];
    }
}

}  // namespace
}  // namespace halvane::test
