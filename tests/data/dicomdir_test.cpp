/*
 * Builds trees of directory records, writes them as DICOMDIR files and reads them back, to check
 * that the offsets linking the records are kept right or refused. Outline turns records into text
 * such as "A(B)C", so that trees compare as strings; given the directory record sequence instead
 * of Children, it shows the order in the file. A write also stores the new offsets in the objects
 * in memory, so tests write first and look at offsets afterwards. The fixture's WriteDamaged does
 * so to find the place in the file that it patches.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "data/tags.h"
#include "frame/uids.h"
#include "platform/format.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

// First and Last stand in the directory itself, Next and Lower in each record. Next leads to the
// following sibling and Lower to the first child; each counts bytes from the start of the file,
// and 0 means that there is none.
constexpr Tag First = tag::OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity;
constexpr Tag Last = tag::OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity;
constexpr Tag Next = tag::OffsetOfTheNextDirectoryRecord;
constexpr Tag Lower = tag::OffsetOfReferencedLowerLevelDirectoryEntity;

Value ValueOf(const Value& dataSet, Tag tag) {
    return dataSet.Get("Attributes").Get("Item", long{tag.group}, long{tag.element}).Get("Value");
}

// Replaces an element that is already there, which lets a test give one directory a new record
// sequence for each case.
void Set(const Value& dataSet, Tag tag, const Variant& value) {
    dataSet.Get("Attributes").Call("Add", long{tag.group}, long{tag.element}, value);
}

// Returns the child, so nested calls go down the tree: AddRecord(AddRecord(a, "B"), "C") puts C
// beneath B.
Value AddRecord(const Value& parent, const char* name) {
    Value record = parent.Get("Children").Call("AddNew");
    record.Put("Name", name);
    return record;
}

/// The records' names, with each one's children in brackets.
std::string Outline(const Value& records) {
    std::string outline;
    for (const Value& record : records.Items()) {
        // Records taken from the directory record sequence of a file show no children here, so
        // their outline is flat, as in "ABCDEF".
        const std::string children = Outline(record.Get("Children"));
        outline += record.Get("Name").Text() + (children.empty() ? "" : "(" + children + ")");
    }
    return outline;
}

class Dicomdir : public testing::Test {
protected:
    void Write(const Value& directory) const { directory.Call("WriteDirectory", file_); }
    // Adds to list_ with each call, even when the reading fails with a bad offset, so a test can
    // still inspect what was read up to there.
    Value Read() const { return list_.Call("ReadDirectory", file_); }

    /// Writes the tree A(B)C, where A has the MRDR M, and then gives one offset another value, as a damaged file has
    /// it: one of the root's, A's MRDR offset, or one of B's.
    void WriteDamaged(Tag offset, long bytesAfterFirstRecord, bool ofRoot = false) const {
        const Value directory = Create("DicomDataSet");
        const Value a = AddRecord(directory, "A");
        AddRecord(a, "B");
        AddRecord(directory, "C");
        Value mrdr = Create("DicomDataSet");
        mrdr.Put("Name", "M");
        a.Put("MRDR", mrdr);
        Write(directory);
        const long first = ValueOf(directory, First).Long();
        // The search runs forward from here, so it has to start at the record that is meant.
        // Records stand in the order M, A, B, C; a search for B's Next that started at A would hit
        // A's own Next first.
        const long holder = ofRoot ? 0 : offset == tag::MRDRDirectoryRecordOffset ? first : ValueOf(a, Lower).Long();
        // 0 bytes after the first record names A itself, and 2 names a place inside A where no
        // record starts.
        ReplaceOffset(holder, offset, first + bytesAfterFirstRecord);
    }

    /// In the first element of the tag at or after a place in the file, which is in explicit VR little endian.
    void ReplaceOffset(long from, Tag tag, long value) const {
        std::vector<std::uint8_t> bytes = ReadBytes(file_);
        // Eight bytes precede the value: the tag, low byte first, the VR and a 16-bit length of 4.
        // For Next, (0004,1400), they are 04 00 00 14 55 4C 04 00.
        const std::uint8_t header[] = {static_cast<std::uint8_t>(tag.group),
                                       static_cast<std::uint8_t>(tag.group >> 8),
                                       static_cast<std::uint8_t>(tag.element),
                                       static_cast<std::uint8_t>(tag.element >> 8),
                                       'U',
                                       'L',
                                       4,
                                       0};
        const auto found = std::search(bytes.begin() + from, bytes.end(), std::begin(header), std::end(header));
        // Stops before the copy below could write past the end of the bytes.
        ASSERT_NE(found, bytes.end());
        const auto uint32 = static_cast<std::uint32_t>(value);
        // Copies in the machine's byte order, which on Windows is the file's little endian. Four
        // bytes replace four, so no record moves.
        std::memcpy(&*(found + sizeof header), &uint32, sizeof uint32);
        WriteBytes(file_, bytes);
    }

    TempFolder folder_;
    // Uses folder_, which therefore has to be declared before it.
    std::wstring file_ = (folder_ / "DICOMDIR").wstring();
    Value list_ = Create("DicomDataSets");
    Value root_ = Create("DicomDataSet");
};

TEST_F(Dicomdir, ATreeReadsBackAsItWasWrittenAndAfterEditing) {
    Write(root_);
    EXPECT_EQ(Outline(Read().Get("Children")), "");
    EXPECT_EQ(ValueOf(Read(), Last).Long(), 0);

    const Value a = AddRecord(root_, "A");
    AddRecord(AddRecord(a, "B"), "C");
    AddRecord(a, "D");
    AddRecord(AddRecord(root_, "E"), "F");
    // An ordinary sequence inside A's record. Its item is no directory record, so "Nested" must
    // not turn up in the outlines below.
    const Value nested = Create("DicomDataSets");
    nested.Call("AddNew").Put("Name", "Nested");
    Set(a, tag::ContentSequence, nested);
    Write(root_);

    const Value read = Read();
    EXPECT_EQ(Outline(read.Get("Children")), "A(B(C)D)E(F)");
    // The file holds each record directly ahead of its descendants, and siblings follow after
    // those.
    EXPECT_EQ(Outline(ValueOf(read, tag::DirectoryRecordSequence)), "ABCDEF");
    // E is both the last record at the top and the one after A, so the two offsets must agree.
    EXPECT_EQ(ValueOf(read, Last).Long(), ValueOf(a, Next).Long());

    read.Get("Children").Call("Move", 1, 2);
    // A is now second, and removing its child B takes C away as well.
    read.Get("Children").Get("Item", 2).Get("Children").Call("Remove", 1);
    Write(read);
    EXPECT_EQ(Outline(Read().Get("Children")), "E(F)A(D)");
}

TEST_F(Dicomdir, SharedRecordsStandOnceHoweverOftenTheFileIsRewritten) {
    const Value mrdr = Create("DicomDataSet");
    mrdr.Put("Name", "M");
    const Value a = AddRecord(root_, "A");
    const Value b = AddRecord(root_, "B");
    // S is the last child in both places, so one Next offset of 0 suits both parents.
    b.Get("Children").Call("Add", AddRecord(a, "S"));
    a.Put("MRDR", mrdr);
    b.Put("MRDR", mrdr);
    Write(root_);
    // Reading must bring a shared record back as one object; otherwise this second write would
    // store it twice.
    Write(Read());

    const Value read = Read();
    EXPECT_EQ(Outline(read.Get("Children")), "A(S)B(S)");
    // M stands once, ahead of the records that refer to it, and S once, beneath the first parent
    // that reaches it. A copy for B would give "MASBS".
    EXPECT_EQ(Outline(ValueOf(read, tag::DirectoryRecordSequence)), "MASB");
    EXPECT_EQ(read.Get("Children").Get("Item", 2).Get("MRDR").Get("Name").Text(), "M");
}

TEST_F(Dicomdir, ATreeThatOffsetsCannotExpressIsRefusedAndTheFileSurvives) {
    const Value a = AddRecord(root_, "A");
    const Value b = AddRecord(root_, "B");
    Write(root_);

    // Itself, the directory, and a record that has another successor elsewhere.
    for (const Value& child : {b, root_, a}) {
        // A is the third case: at the top B follows it, but as B's last child nothing would, and a
        // record has room for one Next offset.
        b.Get("Children").Call("Add", child);
        EXPECT_EQ(ErrorOf([&] { Write(root_); }), Error::BadDicomDirOffset);
        // Makes the tree valid again, so that the next refusal is due to the next child alone.
        b.Get("Children").Call("Clear");
    }
    Value deepest = b;
    for (int level = 0; level < 100; ++level) {
        deepest = AddRecord(deepest, "D");
    }
    EXPECT_EQ(ErrorOf([&] { Write(root_); }), Error::BadDicomDirOffset);
    // The file still holds the tree from before the refused writes.
    EXPECT_EQ(Outline(Read().Get("Children")), "AB");
}

TEST_F(Dicomdir, AnOffsetIntoTheMiddleOfARecordEndsItsChainOnlyWhenTolerated) {
    WriteDamaged(Next, 2);
    EXPECT_EQ(ErrorOf([&] { Read(); }), Error::BadDicomDirOffset);
    // The data set stayed in the list with what was linked before the bad offset: A and its child
    // B, but not C.
    EXPECT_EQ(Outline(list_.Get("Item", 1).Get("Children")), "A(B)");

    const ScopedSetting tolerate("TolerateBadOffsets", 1, 0);
    // B's chain ends at the bad offset, and A's own Next still leads to C.
    EXPECT_EQ(Outline(Read().Get("Children")), "A(B)C");
}

TEST_F(Dicomdir, ACopyRefusesAnOffsetThatNamesNoRecordAsAReaderDoesThoughTheRecordsMove) {
    const std::wstring copy = (folder_ / "copy").wstring();
    const struct {
        Tag offset;
        bool ofRoot;
    } cases[] = {{First, true}, {Last, true}, {Next, false}, {Lower, false}, {tag::MRDRDirectoryRecordOffset, false}};
    for (const auto& [offset, ofRoot] : cases) {
        SCOPED_TRACE(Format("%04X,%04X", offset.group, offset.element));
        WriteDamaged(offset, 2, ofRoot);
        // ReadFile opens the damaged directory without an error, so the bad offset has to be
        // noticed by the write.
        const Value read = list_.Call("ReadFile", file_);
        for (const char* syntax :
             {uid::ExplicitVRLittleEndian, uid::ImplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            EXPECT_EQ(ErrorOf([&] { read.Call("WriteFile", copy, true, syntax); }), Error::BadDicomDirOffset);
            // A refused copy must not leave a file behind, not even an empty one.
            EXPECT_FALSE(fs::exists(copy));
        }
        // The setting tolerates such offsets in reading alone.
        const ScopedSetting tolerate("TolerateBadOffsets", 1, 0);
        EXPECT_EQ(ErrorOf([&] { read.Call("WriteFile", copy, false); }), Error::BadDicomDirOffset);
    }
}

TEST_F(Dicomdir, OffsetsThatLoopAreNeverTolerated) {
    const ScopedSetting tolerate("TolerateBadOffsets", 1, 0);
    for (const Tag offset : {Next, Lower}) {
        // B's Next or Lower now names A, its own parent, so following the links would go from A to
        // B and back without end.
        WriteDamaged(offset, 0);
        EXPECT_EQ(ErrorOf([&] { Read(); }), Error::BadDicomDirOffset);
    }
}

TEST_F(Dicomdir, ACopyInAnySyntaxKeepsItsRecordsLinkedHoweverItWasMadeAndWhereverItGoes) {
    const Value a = AddRecord(root_, "A");
    AddRecord(AddRecord(a, "B"), "C");
    AddRecord(a, "D");
    AddRecord(AddRecord(root_, "E"), "F");
    // M is a child of the root as well as A's MRDR, which is why it ends the outline expected
    // below.
    a.Put("MRDR", AddRecord(root_, "M"));
    Write(root_);
    const Value read = list_.Call("ReadFile", file_);
    // The shared record comes first, so every other one moves when it grows.
    const Value edited = list_.Call("ReadFile", file_);
    // Shared records are written first, so item 1 is M.
    ValueOf(edited, tag::DirectoryRecordSequence).Get("Item", 1).Put("Name", "M^Much^Longer^Name");

    const std::wstring copy = (folder_ / "copy").wstring();
    // The bare write takes no syntax, so it does the same for each syntax in the loop below.
    const std::pair<const char*, std::function<void(const Value&, const char*)>> writes[] = {
        {"file", [&](const Value& directory, const char* syntax) { directory.Call("WriteFile", copy, true, syntax); }},
        {"array", [&](const Value& directory,
                      const char* syntax) { WriteBytes(copy, directory.Call("WriteArray", true, syntax).Bytes()); }},
        {"bare", [&](const Value& directory, const char*) { directory.Call("WriteFile", copy, false); }},
    };
    for (const auto& [source, directory, shared] :
         {std::tuple{"tree", root_, "M"}, {"file", read, "M"}, {"edited file", edited, "M^Much^Longer^Name"}}) {
        for (const auto& [destination, write] : writes) {
            for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRLittleEndian,
                                       uid::ExplicitVRBigEndian, uid::RLELossless, uid::JPEGBaseline}) {
                SCOPED_TRACE(std::string(source) + " to " + destination + " in " + syntax);
                write(directory, syntax);
                // ReadDirectory follows the offsets in the copy itself, so links still holding the
                // places of the source file would fail here or give another outline.
                const Value copied = list_.Call("ReadDirectory", copy);
                EXPECT_EQ(Outline(copied.Get("Children")), std::string("A(B(C)D)E(F)") + shared);
                EXPECT_EQ(copied.Get("Children").Get("Item", 1).Get("MRDR").Get("Name").Text(), shared);
            }
        }
    }
}

TEST_F(Dicomdir, RecordsOfTwoFilesThatStoodAtTheSameOffsetsKeepTheirOwnLinksInOneSequence) {
    // Two trees of one shape and names of one length, whose records therefore stand at the same offsets.
    const auto writeTree = [&](std::array<const char*, 5> names, const fs::path& file) {
        const Value directory = Create("DicomDataSet");
        AddRecord(AddRecord(AddRecord(directory, names[0]), names[1]), names[2]);
        AddRecord(AddRecord(directory, names[3]), names[4]);
        directory.Call("WriteDirectory", file.wstring());
        return list_.Call("ReadFile", file.wstring());
    };
    const Value a = writeTree({"A", "B", "C", "D", "E"}, folder_ / "a");
    const Value b = writeTree({"P", "Q", "R", "S", "T"}, folder_ / "b");
    // The cases below mean something only if both files agree on offsets, so the test stops here
    // if they do not.
    ASSERT_EQ(ValueOf(a, First).Long(), ValueOf(b, First).Long());
    const auto recordsOf = [](const Value& directory) {
        return ValueOf(directory, tag::DirectoryRecordSequence).Items();
    };
    // Taken before the cases replace the sequences of both directories, so the original records
    // stay at hand.
    const std::vector<Value> recordsOfA = recordsOf(a);
    const std::vector<Value> recordsOfB = recordsOf(b);
    const auto sequence = [](std::initializer_list<const std::vector<Value>*> parts) {
        const Value records = Create("DicomDataSets");
        for (const std::vector<Value>* part : parts) {
            for (const Value& record : *part) {
                records.Call("Add", record);
            }
        }
        return records;
    };
    const auto without = [&](std::initializer_list<std::string> names) {
        std::vector<Value> kept = recordsOfA;
        std::erase_if(kept, [&](const Value& record) { return std::ranges::count(names, record.Get("Name").Text()); });
        return kept;
    };
    // A's next record and its children, D and E, have gone; S and T stood where they did.
    const std::vector<Value> firstOfA = without({"D", "E"});
    // A's children have gone, and D now stands where B did.
    const std::vector<Value> childlessA = without({"B", "C"});
    // Belongs to neither file: it has the bare numbers of A's offsets, which are equally those of
    // P and S in the other file.
    const Value own = Create("DicomDataSet");
    Set(own, First, ValueOf(a, First));
    Set(own, Last, ValueOf(a, Last));

    const struct {
        const char* name;
        Value directory;
        Value records;
        // Null where the write must be refused. In the fourth case A's Next names the place of D,
        // which has gone; S stood at the same offset in the other file but must not be taken for
        // it.
        const char* outline;
    } cases[] = {
        {"another file's records first", a, sequence({&recordsOfB, &recordsOfA}), "A(B(C))D(E)"},
        {"its own records first", a, sequence({&recordsOfA, &recordsOfB}), "A(B(C))D(E)"},
        {"the other file", b, sequence({&recordsOfA, &recordsOfB}), "P(Q(R))S(T)"},
        {"another file's records where its own have gone", a, sequence({&firstOfA, &recordsOfB}), nullptr},
        {"its own records where others of its own have gone", a, sequence({&childlessA}), nullptr},
        // Offsets that the host gave may name the one record that stood there, and no record where two did.
        {"one file's records under offsets of the host's", own, sequence({&recordsOfB}), "P(Q(R))S(T)"},
        {"two files' records under offsets of the host's", own, sequence({&recordsOfA, &recordsOfB}), nullptr},
    };
    const std::wstring copy = (folder_ / "copy").wstring();
    for (const auto& [name, directory, records, outline] : cases) {
        SCOPED_TRACE(name);
        Set(directory, tag::DirectoryRecordSequence, records);
        for (const char* syntax : {uid::ImplicitVRLittleEndian, uid::ExplicitVRBigEndian}) {
            if (!outline) {
                EXPECT_EQ(ErrorOf([&] { directory.Call("WriteFile", copy, true, syntax); }), Error::BadDicomDirOffset);
                continue;
            }
            directory.Call("WriteFile", copy, true, syntax);
            EXPECT_EQ(Outline(list_.Call("ReadDirectory", copy).Get("Children")), outline);
        }
    }
}

TEST_F(Dicomdir, AnotherKindOfFileIsRefusedButStaysInTheCollection) {
    EXPECT_EQ(ErrorOf([&] { list_.Call("ReadDirectory", SampleFile("CT_small.dcm").wstring()); }), Error::NotDicomDir);
    // The file was read and added before it proved to be no directory, whereas a file that cannot
    // be opened adds nothing.
    EXPECT_EQ(list_.Get("Count").Long(), 1);
}

}  // namespace
}  // namespace halvane::test
