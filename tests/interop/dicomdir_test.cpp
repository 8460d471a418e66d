/*
 * Checks that the directories we read and write are the ones that other DICOM tools see. Python
 * scripts run pydicom over a file and print its record tree as text, which is compared with
 * Outline, our own walk of the same tree, or with fixed lines. Directories come from pydicom's
 * samples, from dcmmkdir or from records added here, and some are rewritten as plain data sets,
 * where the offsets between records have to follow the records as they move. The tools dcmdump and
 * dciodvfy give a second opinion on some of the results.
 */
#include <sstream>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/uids.h"
#include "support/host.h"
#include "support/jpeg_picture.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

constexpr char PydicomOutline[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
def outline(records):
    return ''.join(r.DirectoryRecordType + ' ' + r.get('ReferencedSOPInstanceUIDInFile', '') +
                   '(' + outline(r.children) + ')' for r in records)
print(outline(pydicom.dcmread(sys.argv[1]).patient_records), end='')
)";

/// For each file named, a line that tells how pydicom reads it and sums up the tree.
constexpr char PydicomSummaries[] = R"(
import hashlib, sys, warnings, pydicom
warnings.simplefilter('ignore')
def outline(records):
    return ''.join(r.DirectoryRecordType + ' ' + r.get('ReferencedSOPInstanceUIDInFile', '') +
                   '(' + outline(r.children) + ')' for r in records)
for name in sys.argv[1:]:
    try:
        data_set = pydicom.dcmread(name)
        tree = outline(data_set.patient_records)
        print(type(data_set).__name__, data_set.file_meta.MediaStorageSOPClassUID, tree.count('('),
              hashlib.sha1(tree.encode()).hexdigest())
    except Exception as error:
        print('error', type(error).__name__, error)
)";

// After -c, Python puts the next argument in sys.argv[1], which is where the script looks for the
// file.
std::string PeerOutline(const fs::path& file) {
    return RunPeer({"python3", "-c", PydicomOutline, file}).output;
}

// A null value must give the same text as the default of r.get in the scripts, since patients,
// studies and series usually refer to no instance and would otherwise make the outlines differ.
std::string TextOf(const Value& record, long element) {
    const Value value = record.Get("Attributes").Get("Item", 0x0004, element).Get("Value");
    return value.IsNull() ? "" : value.Text();
}

// Takes a directory or a record alike, as both have Children. The parent itself is not printed, so
// a directory yields just the records at its root and what lies below them.
std::string Outline(const Value& parent) {
    std::string outline;
    for (const Value& record : parent.Get("Children").Items()) {
        outline += TextOf(record, 0x1430) + ' ' + TextOf(record, 0x1511) + '(' + Outline(record) + ')';
    }
    return outline;
}

Value ReadDirectory(const fs::path& file) {
    return Create("DicomDataSets").Call("ReadDirectory", file.wstring());
}

// The first comparison judges our reader. The second judges our writer by pydicom instead of by
// that same reader, so that an error made alike in reading and writing would still show.
TEST(DicomdirInterop, SamplesReadAndRewriteToTheTreeThatPydicomSees) {
    const fs::path samples = SampleFile("dicomdirtests");
    const TempFolder folder;
    for (const char* name : {"DICOMDIR", "DICOMDIR-bigEnd", "DICOMDIR-implicit", "DICOMDIR-reordered",
                             "DICOMDIR-nooffset", "DICOMDIR-empty.dcm"}) {
        SCOPED_TRACE(name);
        const std::string expected = PeerOutline(samples / name);
        const Value directory = ReadDirectory(samples / name);
        EXPECT_EQ(Outline(directory), expected);

        directory.Call("WriteDirectory", (folder / name).wstring());
        EXPECT_EQ(PeerOutline(folder / name), expected);
    }
}

TEST(DicomdirInterop, SamplesWrittenAsAnyOtherDataSetInEachSyntaxKeepTheTreeThatPydicomSees) {
    const fs::path samples = SampleFile("dicomdirtests");
    const TempFolder folder;
    std::vector<fs::path> originals;
    std::vector<fs::path> copies;
    for (const char* name : {"DICOMDIR", "DICOMDIR-bigEnd", "DICOMDIR-implicit", "DICOMDIR-reordered",
                             "DICOMDIR-nooffset", "DICOMDIR-empty.dcm", "TINY_ALPHA/DICOMDIR"}) {
        const Value directory = Create("DicomDataSets").Call("ReadFile", (samples / name).wstring());
        for (const char* syntax :
             {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            // The name is made before the vector grows, so the copies are called 0, 1, 2 and so
            // on. The original is pushed once for each copy, which keeps the two lists in step for
            // the comparison by index.
            copies.push_back(folder / std::to_string(copies.size()));
            directory.Call("WriteFile", copies.back().wstring(), true, syntax);
            originals.push_back(samples / name);
        }
    }
    // The files go to the script as one list, so Python does not have to be started for each of
    // them. A tree is reduced to its number of records and a hash to keep it on one line, and a
    // file that pydicom rejects yields an error line in its place.
    const std::vector<std::string> expected = PeerLinesFor({"python3", "-c", PydicomSummaries}, originals);
    const std::vector<std::string> actual = PeerLinesFor({"python3", "-c", PydicomSummaries}, copies);
    // A missing line would shift the later ones against their files, so the test stops here before
    // it indexes.
    ASSERT_EQ(actual.size(), copies.size());
    for (std::size_t index = 0; index < copies.size(); ++index) {
        EXPECT_EQ(actual[index], expected[index]) << copies[index];
    }
}

/// A directory of one patient, study and series and two images, whose UIDs each have the length of `uid`.
Value WriteAndReadDirectory(const fs::path& file, const std::string& uid) {
    const Value directory = Create("DicomDataSet");
    Value parent = directory;
    // Each new record becomes the parent of the next, so the loop ends with parent at the series,
    // and both images are added below that.
    for (const char* type : {"PATIENT", "STUDY", "SERIES"}) {
        parent = parent.Get("Children").Call("AddNew");
        parent.Get("Attributes").Call("Add", 0x0004, 0x1430, type);
    }
    for (const char* last : {"1", "2"}) {
        const Value image = parent.Get("Children").Call("AddNew");
        image.Get("Attributes").Call("Add", 0x0004, 0x1430, "IMAGE");
        image.Get("Attributes").Call("Add", 0x0004, 0x1511, uid + last);
    }
    directory.Call("WriteDirectory", file.wstring());
    // Reading the file back yields records that carry the offsets they were written with, which a
    // directory built in memory has not yet been given by a file.
    return Create("DicomDataSets").Call("ReadFile", file.wstring());
}

TEST(DicomdirInterop, RecordsOfAnotherDirectoryAtTheSameOffsetsLeaveTheTreeThatPydicomSees) {
    const TempFolder folder;
    // The two prefixes are equally long, so the records of both files have the same sizes and
    // offsets. An offset stored in one directory thus also fits a record of the other, and a
    // writer that matched records by their old offsets alone could link to the wrong one.
    const Value a = WriteAndReadDirectory(folder / "a", "1.2.3.");
    const Value b = WriteAndReadDirectory(folder / "b", "1.9.8.");
    const auto records = [](const Value& directory) {
        return directory.Get("Attributes").Get("Item", 0x0004, 0x1220).Get("Value").Items();
    };
    // Both lists are taken before the loop, because its first pass replaces the sequence of a.
    // Read later, the records of a would include those of b: ten instead of five.
    const std::vector<Value> recordsOfA = records(a);
    const std::vector<Value> recordsOfB = records(b);
    // pydicom finds every patient's record, reached from the root or not, and follows the links of each.
    for (const auto& [directory, original, others, otherFile] :
         {std::tuple{a, folder / "a", recordsOfB, folder / "b"},
          std::tuple{b, folder / "b", recordsOfA, folder / "a"}}) {
        SCOPED_TRACE(original);
        // The other directory's records come first, so that every record of its own moves.
        const Value merged = Create("DicomDataSets");
        for (const Value& record : others) {
            merged.Call("Add", record);
        }
        for (const Value& record : records(directory)) {
            merged.Call("Add", record);
        }
        // The merged sequence holds five foreign records and then the directory's own five, so its
        // patient moves from the first place to the sixth and the stored offsets have to be worked
        // out anew.
        directory.Get("Attributes").Call("Add", 0x0004, 0x1220, merged);
        directory.Call("WriteFile", (folder / "merged").wstring(), true);
        EXPECT_EQ(PeerOutline(folder / "merged"), PeerOutline(otherFile) + PeerOutline(original));
        // ReadDirectory is expected to start from the root's links, so the foreign patient does
        // not appear, although pydicom lists it first.
        EXPECT_EQ(Outline(ReadDirectory(folder / "merged")), PeerOutline(original));
    }
}

/// Each patient's name, and the type of each record below it with its Verification DateTime, if it has one.
constexpr char PydicomPatients[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
def leaves(record):
    if not record.children:
        time = repr(record.VerificationDateTime) if 'VerificationDateTime' in record else 'none'
        return [record.DirectoryRecordType + ' ' + time]
    return [leaf for child in record.children for leaf in leaves(child)]
for patient in pydicom.dcmread(sys.argv[1]).patient_records:
    print(str(patient.PatientName) + ':', *leaves(patient))
)";

// The expected lines show one patient for each of the five objects added. P1 and p1 must not be
// merged, and the two reports keep their own patients too. The time is printed with repr, so its
// quotes tell a stored value from the word none.
TEST(DicomdirInterop, PatientsWithoutIdsOrWithIdsThatDifferInCaseStayApartAndAVerifiedReportKeepsItsTime) {
    const TempFolder folder;
    const Value directory = Create("DicomDataSet");
    for (const char* sample : {"test-SR.dcm", "reportsi.dcm"}) {
        const Value report = Create("DicomImages").Call("ReadFile", SampleFile(sample).wstring());
        directory.Call("AddToDirectory", report, sample, uid::ExplicitVRLittleEndian, 0);
    }
    // A grey frame of 8 by 8 pixels is a single JPEG block, enough for a picture that can be
    // imported.
    const FrameLayout layout{.columns = 8, .rows = 8};
    WriteBytes(folder / "a.jpg", JpegPicture(layout, std::vector<std::uint8_t>(layout.FrameSize(), 100)));
    for (const auto& [id, name, birthDate] :
         {std::tuple{"", "", ""}, {"P1", "One^A", "19700101"}, {"p1", "Other^X", "19800101"}}) {
        const Value picture = Create("DicomImage");
        picture.Call("FileImport", (folder / "a.jpg").wstring(), "");
        picture.Put("PatientID", id);
        picture.Put("Name", name);
        picture.Put("DateOfBirth", birthDate);
        directory.Call("AddToDirectory", picture, "PICTURE", uid::JPEGBaseline, 0);
    }
    const fs::path file = folder / "DICOMDIR";
    directory.Call("WriteDirectory", file.wstring());

    EXPECT_EQ(RunPeer({"python3", "-c", PydicomPatients, file}).output,
              "Test^S R: SR DOCUMENT '20010213184746'\n"
              "Last Name^First Name: SR DOCUMENT none\n"
              ": IMAGE none\n"
              "One^A: IMAGE none\n"
              "Other^X: IMAGE none\n");
    // Looks for the time in the file as DCMTK prints it, with the value in square brackets, so the
    // result does not rest on pydicom alone.
    const PeerResult dump = RunPeer({"dcmdump", "+P", "VerificationDateTime", file});
    EXPECT_THAT(dump.output, testing::HasSubstr("[20010213184746]"));
}

/// A copy of a report whose title has a modifier, which has content of its own and a time of observation.
constexpr char PydicomModifiedReport[] = R"(
import sys, pydicom
from pydicom.dataset import Dataset
def item(relationship, value_type, code, **values):
    name = Dataset()
    name.CodeValue, name.CodingSchemeDesignator, name.CodeMeaning = code, 'DCM', code
    result = Dataset()
    result.RelationshipType, result.ValueType, result.ConceptNameCodeSequence = relationship, value_type, [name]
    for keyword, value in values.items():
        setattr(result, keyword, value)
    return result
report = pydicom.dcmread(sys.argv[1])
report.SOPInstanceUID += '.1'
inner = item('HAS CONCEPT MOD', 'TEXT', '121051', TextValue='Left')
report.ContentSequence.insert(0, item('HAS CONCEPT MOD', 'TEXT', '121050', TextValue='Chest',
                                      ObservationDateTime='20010213184746', ContentSequence=[inner]))
report.save_as(sys.argv[2])
)";

/// The type of each record below a series, with the relationships of its content.
constexpr char PydicomDocuments[] = R"(
import sys, warnings, pydicom
warnings.simplefilter('ignore')
for patient in pydicom.dcmread(sys.argv[1]).patient_records:
    for study in patient.children:
        for series in study.children:
            for record in series.children:
                print(record.DirectoryRecordType + ':', *(item.RelationshipType for item in record.get('ContentSequence', [])))
)";

// Four reports go in, and the expected lines follow their order. Just the modified one has content
// in its record: the HAS CONCEPT MOD item put in by the script. The text nested in that item is
// one level deeper, so it adds no second word to the line. Other content of the reports must stay
// out of the records.
TEST(DicomdirInterop, RecordsOfDocumentsHoldWhatModifiesTheirTitlesAndDciodvfyFindsNoFaultInThem) {
    const TempFolder folder;
    // The copy must exist before the loop reads it, so a failure of the script ends the test here.
    ASSERT_EQ(RunPeer({"python3", "-c", PydicomModifiedReport, SampleFile("test-SR.dcm"), folder / "MODIFIED"}).status,
              0);
    const Value directory = Create("DicomDataSet");
    for (const auto& [file, sopClass] : {std::pair{SampleFile("test-SR.dcm"), ""},
                                         {folder / "MODIFIED", ""},
                                         {SampleFile("test-SR.dcm"), "1.2.840.10008.5.1.4.1.1.88.59"},
                                         {SampleFile("reportsi.dcm"), ""}}) {
        const Value report = Create("DicomImages").Call("ReadFile", file.wstring());
        // An empty class leaves the report as it was read. A report that is given another class
        // also gets a UID of its own, since its file has already been added once under the
        // original UID.
        if (*sopClass) {
            report.Put("SOPClass", sopClass);
            report.Put("InstanceUID", report.Get("InstanceUID").Text() + ".2");
        }
        directory.Call("AddToDirectory", report, "REPORT", uid::ExplicitVRLittleEndian, 0);
    }
    const fs::path file = folder / "DICOMDIR";
    directory.Call("WriteDirectory", file.wstring());

    EXPECT_EQ(RunPeer({"python3", "-c", PydicomDocuments, file}).output,
              "SR DOCUMENT:\n"
              "SR DOCUMENT: HAS CONCEPT MOD\n"
              "KEY OBJECT DOC:\n"
              "SR DOCUMENT:\n");
    // Keys left empty where a file lacks them are another matter.
    std::vector<std::string> faults;
    std::istringstream validation(RunPeer({"dciodvfy", file}).output);
    for (std::string line; std::getline(validation, line);) {
        // Two kinds of line count as faults: errors other than those about empty attributes, and
        // remarks of whatever severity that an attribute of group 0040 does not belong in the
        // record. That group holds the content items and the verification time copied from
        // reports.
        if ((line.starts_with("Error") && line.find("Empty attribute") == line.npos) ||
            line.find("not present in standard DICOM IOD - (0x0040") != line.npos) {
            faults.push_back(line);
        }
    }
    // Comparing the collected lines with an empty list makes a failure print the faults
    // themselves.
    EXPECT_THAT(faults, testing::IsEmpty());
}

/// For each image's record: its file, whether it names the instance that the file holds, and what that instance says of
/// its compression and source.
constexpr char PydicomMembers[] = R"(
import os, sys, warnings, pydicom
warnings.simplefilter('ignore')
folder = os.path.dirname(sys.argv[1])
for patient in pydicom.dcmread(sys.argv[1]).patient_records:
    for study in patient.children:
        for series in study.children:
            for record in series.children:
                member = pydicom.dcmread(os.path.join(folder, *record.ReferencedFileID))
                print('/'.join(record.ReferencedFileID), record.ReferencedSOPInstanceUIDInFile == member.SOPInstanceUID,
                      member.LossyImageCompression, member.SourceImageSequence[-1].ReferencedSOPInstanceUID)
)";

// Lossy compression makes a new instance. The record must name the UID found in the written file,
// while the file's source image names the UID that the image object still has. One sample is added
// to the directory before its file is written and the other after, so both orders have to arrive
// at the same UID.
TEST(DicomdirInterop, ALossyMembersRecordNamesTheInstanceThatPydicomFindsInItsFile) {
    const TempFolder folder;
    fs::create_directory(folder / "IMAGES");
    const Value directory = Create("DicomDataSet");
    std::string expected;
    for (const auto& [sample, path, syntax, recordFirst] :
         {std::tuple{"MR_small.dcm", "IMAGES\\IM0", uid::JPEGExtended, true},
          {"SC_rgb_small_odd.dcm", "IMAGES\\IM1", uid::JPEGBaseline, false}}) {
        const Value image = Create("DicomImages").Call("ReadFile", SampleFile(sample).wstring());
        const auto write = [&] { image.Call("WriteFile", (folder / path).wstring(), true, syntax); };
        if (!recordFirst) {
            write();
        }
        directory.Call("AddToDirectory", image, path, syntax, 0);
        if (recordFirst) {
            write();
        }
        // The backslash separates the components of a file ID and of a Windows path, so one string
        // serves for both. The script joins the components with a slash, as generic_string does:
        // IMAGES\IM0 is expected as IMAGES/IM0.
        expected += fs::path(path).generic_string() + " True 01 " + image.Get("InstanceUID").Text() + "\n";
    }
    const fs::path file = folder / "DICOMDIR";
    directory.Call("WriteDirectory", file.wstring());
    EXPECT_EQ(RunPeer({"python3", "-c", PydicomMembers, file}).output, expected);
}

/// Takes one patient's records out of the directory's record sequence, as a host may, and leaves its tree as it is.
void TakeOutRecordsBelow(const Value& record, const Value& sequence) {
    // Goes to the bottom first, so a child leaves the sequence after its own descendants. The
    // position is looked up at the moment of removal because earlier removals shift the records
    // behind them. The record passed in stays, and with it a link to a child that is no longer in
    // the sequence.
    for (const Value& child : record.Get("Children").Items()) {
        TakeOutRecordsBelow(child, sequence);
        sequence.Call("Remove", sequence.Call("IndexOf", child).Long());
    }
}

TEST(DicomdirInterop, AnOffsetToARecordThatHasGoneIsRefusedNotLeftToNameAnother) {
    const TempFolder folder;
    const fs::path file = folder / "DICOMDIR";
    // The test writes to the path it has read from, so it works on a copy and leaves the sample
    // alone.
    fs::copy_file(SampleFile("dicomdirtests") / "DICOMDIR", file);
    const std::string original = PeerOutline(file);
    const Value directory = ReadDirectory(file);
    const Value sequence = directory.Get("Attributes").Get("Item", 0x0004, 0x1220).Get("Value");
    const long before = sequence.Get("Count").Long();
    TakeOutRecordsBelow(directory.Get("Children").Get("Item", 1), sequence);
    // Unless records have really gone, the writes below would have no reason to fail.
    ASSERT_LT(sequence.Get("Count").Long(), before);

    // Each write must fail with this error and leave the old file readable with its old tree. The
    // second pass also shows that a refused write leaves the directory object able to refuse
    // again.
    for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::ImplicitVRLittleEndian}) {
        EXPECT_EQ(ErrorOf([&] { directory.Call("WriteFile", file.wstring(), true, syntax); }),
                  Error::BadDicomDirOffset);
        EXPECT_EQ(PeerOutline(file), original);
    }
}

TEST(DicomdirInterop, DcmtkAddsToItsOwnDirectoryAfterItHasBeenRewritten) {
    const TempFolder folder;
    const fs::path file = folder / "DICOMDIR";
    fs::copy_file(SampleFile("CT_small.dcm"), folder / "CT");
    fs::copy_file(SampleFile("MR_small.dcm"), folder / "MR");
    // The image is named relative to the folder given with +id. ASSERT_EQ can be used in here
    // because the lambda returns nothing.
    const auto append = [&](const char* mode, const char* image) {
        const PeerResult result = RunPeer({"dcmmkdir", mode, "+I", "+X", "+id", folder.Path(), "+D", file, image});
        ASSERT_EQ(result.status, 0) << result.output;
    };

    append("--replace", "CT");
    const Value directory = ReadDirectory(file);
    const std::string onePatient = Outline(directory);
    EXPECT_EQ(onePatient, PeerOutline(file));

    // A longer name moves every later record.
    directory.Get("Children").Get("Item", 1).Put("Name", "A^Much^Longer^Name^ThanBefore");
    directory.Call("WriteDirectory", file.wstring());
    const PeerResult dump = RunPeer({"dcmdump", file});
    EXPECT_EQ(dump.status, 0);
    // dcmdump prints the names of UIDs it knows after an equals sign, so this shows that the
    // rewritten file still declares itself a directory.
    EXPECT_THAT(dump.output, testing::HasSubstr("=MediaStorageDirectoryStorage"));

    append("--append", "MR");
    // An outline has types and instance UIDs but no patient names, so the one taken before the
    // renaming still holds. The appended image must follow as a second patient, with nothing
    // changed in front of it.
    EXPECT_THAT(Outline(ReadDirectory(file)), testing::StartsWith(onePatient + "PATIENT"));
}

}  // namespace
}  // namespace halvane::test
