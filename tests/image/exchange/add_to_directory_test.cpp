/*
 * Checks how images and reports are entered in a directory through AddToDirectory. The helpers
 * build an image, add it and read back the records that the call returns, ordered from patient (0)
 * through study and series (2) to instance (3). The first tests fix when a record is shared, the
 * next ones what a report's record copies, and the fixture ties the UID in a record to the one in
 * the file written from the same image. The last tests look at binary keys, icons and record
 * links.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/format.h"
#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

Value Attribute(const Value& dataSet, long group, long element) {
    return dataSet.Get("Attributes").Get("Item", group, element).Get("Value");
}

// The study and series UIDs are fixed, so images of one patient land in one series and the
// instance UID tells them apart.
Value Instance(const char* patient, const char* uid) {
    Value image = Create("DicomImage");
    image.Put("PatientID", patient);
    image.Put("StudyUID", "1.2");
    image.Put("SeriesUID", "1.2.3");
    image.Put("InstanceUID", uid);
    return image;
}

std::vector<Value> Add(const Value& directory, const Value& image, const char* path, int iconSize = 0) {
    return directory.Call("AddToDirectory", image, path, "1.2.840.10008.1.2.1", iconSize).Items();
}

TEST(AddToDirectory, ReusesRecordsAndKeepsNoneThatIsIncomplete) {
    const Value directory = Create("DicomDataSet");
    const std::vector<Value> first = Add(directory, Instance("ab12", "1"), "A");
    const std::vector<Value> second = Add(directory, Instance("AB12", "2"), "B");
    // The same instance UID comes again under another path. The record from the first call is
    // returned and keeps its file ID A, so C is not stored in it.
    const std::vector<Value> again = Add(directory, Instance("ab12", "1"), "C");
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(second.at(2).Object(), first[2].Object());
    EXPECT_EQ(again.at(3).Object(), first[3].Object());
    EXPECT_THAT(Attribute(first[3], 0x0004, 0x1500).Array<std::string>(), testing::ElementsAre("A"));
    EXPECT_THAT(Attribute(directory, 0x0004, 0x1130).Text(), testing::MatchesRegex("FS\\d+"));

    // Instance 3 belongs to the existing series but has no pixels for its icon, so the call fails.
    // The count of 2 below shows that no record for it stays behind.
    EXPECT_EQ(ErrorOf([&] { Add(directory, Instance("ab12", "3"), "D", 64); }), Error::NoPixelData);
    EXPECT_EQ(ErrorOf([&] { Add(directory, directory, "E"); }), Error::InvalidObjectType);
    EXPECT_EQ(first[2].Get("Children").Get("Count").Long(), 2);
}

TEST(AddToDirectory, PatientsWithoutAnIdOrWithIdsThatDifferInCaseAreOneOnlyWhereTheirNamesAndBirthDatesAre) {
    // An identical ID is enough by itself: the two rows with ID 7 share a record though their
    // names differ. Where the ID is empty or differs in case, name and birth date must both agree,
    // the name without regard to case. The P1 and p1 rows also fix which record wins when two
    // could match: P1 with Other^X goes to f, whose ID is identical, and not to g, whose name and
    // date agree.
    const struct {
        const char* id;
        const char* name;
        const char* birthDate;
        char patient;  // cases of one letter share their record
    } cases[] = {
        {"", "Doe^Jane", "19700101", 'a'},
        {"", "DOE^JANE", "19700101", 'a'},
        {"", "Doe^Jane", "19800101", 'b'},
        {"", "Roe^Ann", "19700101", 'c'},
        {"", "", "", 'd'},
        {"", "", "", 'd'},
        {"7", "Doe^Jane", "19700101", 'e'},
        {"7", "Roe^Ann", "", 'e'},
        {"P1", "One^A", "19700101", 'f'},
        {"p1", "Other^X", "19800101", 'g'},
        {"p1", "ONE^A", "19700101", 'f'},
        {"P1", "Other^X", "19800101", 'f'},
        {"p1", "Other^X", "19800101", 'g'},
    };
    const Value directory = Create("DicomDataSet");
    std::vector<Value> records;
    for (const auto& [id, name, birthDate, patient] : cases) {
        SCOPED_TRACE(records.size());
        const Value image = Instance(id, std::to_string(records.size() + 1).c_str());
        image.Put("Name", name);
        image.Put("DateOfBirth", birthDate);
        records.push_back(Add(directory, image, "A").at(0));
        for (std::size_t earlier = 0; earlier + 1 < records.size(); ++earlier) {
            EXPECT_EQ(records[earlier].Object() == records.back().Object(), cases[earlier].patient == patient)
                << "with " << earlier;
        }
    }
    EXPECT_EQ(directory.Get("Children").Get("Count").Long(), 7);
}

/// The text of a value, whatever its VR.
std::string RawText(const Value& attribute) {
    const Value raw = attribute.Get("RawData", 0);
    if (raw.Type() != (VT_ARRAY | VT_UI1)) {  // an empty value
        return "";
    }
    const std::vector<std::uint8_t> bytes = raw.Bytes();
    const std::string text(bytes.begin(), bytes.end());
    // DICOM pads text to an even length: the 19 characters of 20020101100000+0000 are stored as
    // 20. If nothing but spaces is found, npos + 1 wraps to 0 and the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The latest time is found by comparing instants, but it is recorded as the observer wrote it.
// With the report's offset +0500, 12:00 is 07:00 UTC and loses to 10:00+0000; with -0500, 10:00 is
// 15:00 UTC and beats 13:00+0000. The offset +05 is not applied, for otherwise 12:00 would lose as
// in the +0500 row. A verified report without any time still gets the element, empty; one that is
// unverified or has an empty flag gets none.
TEST(AddToDirectory, AVerifiedReportsRecordHasTheTimeOfItsLatestVerification) {
    constexpr long Flag = 0xA493;
    constexpr long Observers = 0xA073;
    constexpr long Time = 0xA030;
    const struct {
        const char* flag;
        std::vector<const char*> times;  // null for an observer without one
        const char* recorded;            // null for none
        const char* offset = "";         // the report's Timezone Offset From UTC, for times without their own
    } cases[] = {
        {"VERIFIED", {"20020101120000", "20020101100000+0000"}, "20020101120000"},
        {"VERIFIED", {"20020101120000", "20020101100000+0000"}, "20020101100000+0000", "+0500"},
        {"VERIFIED", {"20020101130000+0000", "20020101100000"}, "20020101100000", "-0500"},
        {"VERIFIED", {"20020101120000", "20020101100000+0000"}, "20020101120000", "+05"},
        {"VERIFIED", {"20010213184746"}, "20010213184746"},
        {"VERIFIED", {"20020101120000+0500", "20020101100000", "20011231235959"}, "20020101100000"},
        {"VERIFIED", {"20020101100000-0300", "20020101120000", nullptr}, "20020101100000-0300"},
        {"VERIFIED", {nullptr}, ""},
        {"VERIFIED", {}, ""},
        {"UNVERIFIED", {"20010213184746"}, nullptr},
        {"", {"20010213184746"}, nullptr},
    };
    for (const auto& [flag, times, recorded, offset] : cases) {
        SCOPED_TRACE(std::string(flag) + " " + std::to_string(times.size()) + " " + offset);
        const Value report = Instance("1", "9");
        report.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.88.33");
        report.Get("Attributes").Call("Add", 0x0040, Flag, flag);
        report.Get("Attributes").Call("Add", 0x0008, 0x0201, offset);
        if (!times.empty()) {
            const Value observers = Create("DicomDataSets");
            for (const char* time : times) {
                const Value observer = observers.Call("AddNew");
                observer.Put("Name", "Observer");
                if (time) {
                    observer.Get("Attributes").Call("Add", 0x0040, Time, time);
                }
            }
            report.Get("Attributes").Call("Add", 0x0040, Observers, observers);
        }
        const Value record = Add(Create("DicomDataSet"), report, "SR").at(3);
        EXPECT_EQ(Attribute(record, 0x0004, 0x1430).Text(), "SR DOCUMENT");
        const Value time = record.Get("Attributes").Get("Item", 0x0040, Time);
        // Exists separates an element that is present but empty, expected as an empty string, from
        // one that is absent, expected as null.
        EXPECT_EQ(time.Get("Exists").Bool(), recorded != nullptr);
        if (recorded) {
            EXPECT_EQ(RawText(time), recorded);
        }
    }
}

/// A content item of a report, with a Concept Name Code Sequence.
Value AddContentItem(const Value& items, const char* relationship, const char* valueType, const char* codeValue) {
    const Value item = items.Call("AddNew");
    item.Get("Attributes").Call("Add", 0x0040, 0xA010, relationship);
    item.Get("Attributes").Call("Add", 0x0040, 0xA040, valueType);
    const Value name = Create("DicomDataSets");
    const Value code = name.Call("AddNew");
    code.Get("Attributes").Call("Add", 0x0008, 0x0100, codeValue);
    code.Get("Attributes").Call("Add", 0x0008, 0x0102, "DCM");
    code.Get("Attributes").Call("Add", 0x0008, 0x0104, codeValue);
    item.Get("Attributes").Call("Add", 0x0040, 0xA043, name);
    return item;
}

/// Each item's relationship and concept, and the tags that it holds, outside its name.
std::vector<std::string> Outline(const Value& items) {
    std::vector<std::string> outline;
    for (const Value& item : items.Items()) {
        std::string line = Attribute(item, 0x0040, 0xA010).Text() + " " +
                           Attribute(Attribute(item, 0x0040, 0xA043).Get("Item", 1), 0x0008, 0x0100).Text() + ":";
        for (const Value& attribute : item.Get("Attributes").Items()) {
            line += Format(" %04X%04X", attribute.Get("Group").Long(), attribute.Get("Element").Long());
        }
        outline.push_back(line);
    }
    return outline;
}

// Of four content items a single one reaches the record. The observation context and the container
// have other relationships, and 121058 points to another item through (0040,DB73) instead of
// holding a value. Of the modifier 121050 the record keeps relationship, value type, name and
// text; its time (0040,A032), its UID (0040,A171) and its nested content (0040,A730) are left out.
TEST(AddToDirectory, AReportsRecordHoldsWhatModifiesItsTitleAndNoneOfWhatItContains) {
    const Value report = Instance("1", "9");
    report.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.88.22");
    const Value content = Create("DicomDataSets");
    AddContentItem(content, "HAS OBS CONTEXT", "CODE", "121005");
    const Value modifier = AddContentItem(content, "HAS CONCEPT MOD", "TEXT", "121050");
    modifier.Get("Attributes").Call("Add", 0x0040, 0xA160, "Chest");
    modifier.Get("Attributes").Call("Add", 0x0040, 0xA032, "20010213184746");
    modifier.Get("Attributes").Call("Add", 0x0040, 0xA171, "1.2.3");
    const Value nested = Create("DicomDataSets");
    AddContentItem(nested, "HAS CONCEPT MOD", "TEXT", "121051").Get("Attributes").Call("Add", 0x0040, 0xA160, "X");
    modifier.Get("Attributes").Call("Add", 0x0040, 0xA730, nested);
    AddContentItem(content, "CONTAINS", "CONTAINER", "121070");
    AddContentItem(content, "HAS CONCEPT MOD", "CODE", "121058").Get("Attributes").Call("Add", 0x0040, 0xDB73, 1);
    report.Get("Attributes").Call("Add", 0x0040, 0xA730, content);

    const Value record = Add(Create("DicomDataSet"), report, "SR").at(3);
    EXPECT_THAT(Outline(Attribute(record, 0x0040, 0xA730)),
                testing::ElementsAre("HAS CONCEPT MOD 121050: 0040A010 0040A040 0040A043 0040A160"));
    EXPECT_EQ(Outline(Attribute(report, 0x0040, 0xA730)).size(), 4);

    // Takes out 121050, the second item counted from 1. The report sees this because content is
    // the sequence that it holds. No item then qualifies, and the record must lack the sequence
    // rather than hold an empty one.
    content.Call("Remove", 2);
    EXPECT_FALSE(Add(Create("DicomDataSet"), report, "SR")
                     .at(3)
                     .Get("Attributes")
                     .Get("Item", 0x0040, 0xA730)
                     .Get("Exists")
                     .Bool());
}

/// An image of 8-bit grey pixels that JPEG compresses with loss.
Value LossyCandidate(const char* sopClass) {
    const Value image = Instance("1", "1.2.3.4");
    image.Put("SOPClass", sopClass);
    image.Get("Attributes").Call("Add", 0x0008, 0x0008, "ORIGINAL\\PRIMARY");
    image.Get("Attributes").Call("Add", 0x0028, 0x0010, 16);
    image.Get("Attributes").Call("Add", 0x0028, 0x0011, 16);
    Variant pixels = MakeArray(VT_UI1, {{1, 16}, {1, 16}});
    // 37 is odd, so its multiples modulo 256 take all 256 values once over the 16 by 16 pixels: 0,
    // 37, 74 and so on, with 7 * 37 = 259 giving 3. The picture is the same at each call.
    std::ranges::generate(SafeArray(pixels).Bytes(), [value = 0]() mutable { return value++ * 37 % 256; });
    image.Put("Pixels", pixels);
    return image;
}

constexpr char Jpeg[] = "1.2.840.10008.1.2.4.50";
constexpr char SecondaryCapture[] = "1.2.840.10008.5.1.4.1.1.7";

// Holds an image to the rule that its record and its file name the same instance, even when lossy
// compression gives it a new UID. Written and RecordOf ask the image separately, so equal answers
// show that it settles on one UID.
class LossyMember : public testing::Test {
protected:
    /// The data set of a file of the image in the syntax.
    Value Written(const Value& image, const char* syntax) const {
        image.Call("WriteFile", file_, true, syntax);
        return Create("DicomDataSets").Call("ReadFile", file_);
    }

    // Starts a new directory at each call, so the UID comes from the image and not from a record
    // made earlier.
    static Value RecordOf(const Value& image, const char* syntax) {
        return Create("DicomDataSet").Call("AddToDirectory", image, "IM0", syntax, 0).Items().at(3);
    }

    static std::string Text(const Value& dataSet, long group, long element) {
        return Attribute(dataSet, group, element).Text();
    }

    // Must be declared before file_, whose initializer uses it.
    TempFolder folder_;
    std::wstring file_ = (folder_ / "IM0").wstring();
};

TEST_F(LossyMember, ItsRecordNamesTheInstanceThatItsFileHoldsWhicheverIsMadeFirst) {
    constexpr char Spectroscopy[] = "1.2.840.10008.5.1.4.1.1.4.2";  // a record that holds the Image Type
    const struct {
        const char* sopClass;
        const char* syntax;
        bool recordFirst;
        long changeUIDs;
        bool newInstance;
    } cases[] = {
        {SecondaryCapture, Jpeg, true, 1, true},
        {SecondaryCapture, Jpeg, false, 1, true},
        {Spectroscopy, Jpeg, true, 1, true},
        {Spectroscopy, Jpeg, false, 1, true},
        {SecondaryCapture, Jpeg, true, 0, false},
        {SecondaryCapture, "1.2.840.10008.1.2.4.70", true, 1, false},
        {SecondaryCapture, "1.2.840.10008.1.2.1", true, 1, false},
    };
    for (const auto& [sopClass, syntax, recordFirst, changeUIDs, newInstance] : cases) {
        SCOPED_TRACE(std::string(sopClass) + " in " + syntax + (recordFirst ? ", record first" : ", file first") +
                     (changeUIDs ? "" : ", UIDs kept"));
        const ScopedSetting setting("ChangeLossyUIDs", changeUIDs, 1L);
        const Value image = LossyCandidate(sopClass);
        Value record;
        Value file;
        if (recordFirst) {
            record = RecordOf(image, syntax);
            file = Written(image, syntax);
        } else {
            file = Written(image, syntax);
            record = RecordOf(image, syntax);
        }
        const std::string uid = Text(file, 0x0008, 0x0018);
        EXPECT_EQ(Text(record, 0x0004, 0x1511), uid);
        EXPECT_EQ(uid != "1.2.3.4", newInstance);
        EXPECT_EQ(Text(Written(image, syntax), 0x0008, 0x0018), uid);
        // Compares addresses, which works because the rows hold a pointer to this very array; a
        // literal with the same text need not compare equal.
        if (sopClass == Spectroscopy) {
            for (const Value& dataSet : {record, file}) {
                EXPECT_EQ(RawText(dataSet.Get("Attributes").Get("Item", 0x0008, 0x0008)), "DERIVED\\PRIMARY");
            }
        }
    }
    // Whatever writes a file in a syntax that the module cannot write is taken to keep the instance.
    EXPECT_EQ(Text(RecordOf(LossyCandidate(SecondaryCapture), "1.2.840.10008.1.2.4.90"), 0x0004, 0x1511), "1.2.3.4");
}

TEST_F(LossyMember, IsAnotherInstanceInAnotherSyntaxOrOnceTheImageChanges) {
    const Value image = LossyCandidate(SecondaryCapture);
    const std::string first = Text(Written(image, Jpeg), 0x0008, 0x0018);
    const std::string extended = Text(Written(image, "1.2.840.10008.1.2.4.51"), 0x0008, 0x0018);
    EXPECT_NE(extended, first);
    // Baseline JPEG still has its first UID after a write in another syntax, so the UID for one
    // syntax does not displace that for another.
    EXPECT_EQ(Text(RecordOf(image, Jpeg), 0x0004, 0x1511), first);
    // Holds the UIDs met so far. insert().second is true just for a new one, so a change must not
    // bring back the UID of an earlier state either.
    std::set<std::string> uids{"1.2.3.4", first, extended};

    const Value attributes = image.Get("Attributes");
    const Value items = Create("DicomDataSets");
    const auto quality = [&](long given) { image.Call("WriteFile", file_, true, Jpeg, given); };
    // The changes build on one another and must stay in this order: the item's element needs the
    // sequence added before it, and the removal needs the first change. The pixels put in equal
    // those already there and still call for a new UID. The write through PixelAddress turns the
    // first pixel from 0 to 1 without a call that could report it, and PixelsModified reports a
    // change without making one.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"an element added", [&] { attributes.Call("Add", 0x0008, 0x103E, "Series"); }},
        {"a sequence added",
         [&] {
             items.Call("AddNew").Get("Attributes").Call("Add", 0x0008, 0x1150, SecondaryCapture);
             attributes.Call("Add", 0x0008, 0x1140, items);
         }},
        {"an element of an item", [&] { items.Get("Item", 1).Get("Attributes").Call("Add", 0x0008, 0x1155, "1.2"); }},
        {"an element removed", [&] { attributes.Call("Remove", 0x0008, 0x103E); }},
        {"a VR", [&] { attributes.Get("Item", 0x0008, 0x0008).Put("VR", "LO"); }},
        {"the pixels", [&] { image.Put("Pixels", LossyCandidate(SecondaryCapture).Get("Pixels")); }},
        {"a pixel at its address",
         [&] { *reinterpret_cast<std::uint8_t*>(image.Get("PixelAddress").As<std::int64_t>()) = 1; }},
        {"pixels that the host says it has changed", [&] { image.Call("PixelsModified"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const std::string uid = Text(RecordOf(image, Jpeg), 0x0004, 0x1511);
        EXPECT_TRUE(uids.insert(uid).second);
        EXPECT_EQ(Text(Written(image, Jpeg), 0x0008, 0x0018), uid);
    }

    // Another quality makes other pixels; the one in force, given or not, the same.
    const std::string inForce = Text(Written(image, Jpeg), 0x0008, 0x0018);
    quality(95);
    EXPECT_EQ(Text(Create("DicomDataSets").Call("ReadFile", file_), 0x0008, 0x0018), inForce);
    quality(50);
    EXPECT_TRUE(uids.insert(Text(Create("DicomDataSets").Call("ReadFile", file_), 0x0008, 0x0018)).second);
}

TEST(AddToDirectory, CopiesBinaryKeysThatLookLikeWhiteSpace) {
    const Value spectrum = Instance("", "1");
    spectrum.Put("SOPClass", "1.2.840.10008.5.1.4.1.1.4.2");
    // 0x0120 is stored as the bytes 20 01 in little-endian order, and 20 is a space. Trimming it
    // as text would spoil the number.
    spectrum.Get("Attributes").Call("Add", 0x0028, 0x0010, 0x0120);
    // The spectrum has no pixels, yet asking for an icon of 64 does not fail as it does for the
    // plain image in the first test.
    const Value record = Add(Create("DicomDataSet"), spectrum, "A", 64).at(3);
    EXPECT_EQ(Attribute(record, 0x0004, 0x1430).Text(), "SPECTROSCOPY");
    EXPECT_EQ(Attribute(record, 0x0028, 0x0010).Long(), 0x0120);
}

// The 512 by 256 image shrinks eightfold to 64 by 32, which leaves bands of 16 on either side:
// across the short side, white runs from 16 to 47. The probes at 14, 18, 46 and 50 keep a little
// away from those edges. A quarter turn swaps the sides, and the bands move from top and bottom to
// left and right.
TEST(AddToDirectory, CentresTheImageInASquareIconHoweverItIsTurned) {
    constexpr int Side = 64;
    Variant white = MakeArray(VT_UI1, {{1, 512}, {1, 256}});
    std::ranges::fill(SafeArray(white).Bytes(), 255);
    for (const int quarterTurns : {0, 1}) {
        SCOPED_TRACE(quarterTurns);
        const Value image = Instance("", "1");
        image.Get("Attributes").Call("Add", 0x0028, 0x0010, 256);
        image.Get("Attributes").Call("Add", 0x0028, 0x0011, 512);
        image.Put("Pixels", white);
        image.Put("RotateState", quarterTurns);
        const Value icon =
            Attribute(Add(Create("DicomDataSet"), image, "A", Side).at(3), 0x0088, 0x0200).Get("Item", 1);
        const std::vector<std::uint8_t> pixels = Attribute(icon, 0x7FE0, 0x0010).Bytes();
        ASSERT_EQ(pixels.size(), Side * Side);
        const auto at = [&](int along, int across) {
            return quarterTurns == 0 ? pixels[across * Side + along] : pixels[along * Side + across];
        };
        for (const int along : {0, Side - 1}) {
            EXPECT_THAT((std::array{at(along, 14), at(along, 18), at(along, 46), at(along, 50)}),
                        testing::ElementsAre(0, 255, 255, 0));
        }
    }
}

// Records in a DICOMDIR refer to each other by byte offsets. Compressing the icons changes their
// lengths and so moves the records, and the offsets must be worked out anew or the walk below
// would go astray.
TEST(AddToDirectory, IconsCompressedInACopyLeaveItsRecordsLinked) {
    const TempFolder folder;
    const std::wstring file = (folder / "DICOMDIR").wstring();
    const Value directory = Create("DicomDataSet");
    Variant grey = MakeArray(VT_UI1, {{1, 64}, {1, 64}});
    std::ranges::fill(SafeArray(grey).Bytes(), 128);
    for (const char* uid : {"1", "2", "3"}) {
        const Value image = Instance("", uid);
        image.Get("Attributes").Call("Add", 0x0028, 0x0010, 64);
        image.Get("Attributes").Call("Add", 0x0028, 0x0011, 64);
        image.Put("Pixels", grey);
        Add(directory, image, uid, 32);
    }
    directory.Call("WriteDirectory", file);
    for (const char* syntax : {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.5"}) {
        SCOPED_TRACE(syntax);
        // Reads and replaces the same file, so each syntax starts from the icons that the one
        // before it left.
        Create("DicomDataSets").Call("ReadFile", file).Call("WriteFile", file, true, syntax);
        const Value copy = Create("DicomDataSets").Call("ReadDirectory", file);
        EXPECT_EQ(copy.Get("ReceivedSyntax").Text(), syntax);
        Value images = copy;
        for (int level = 0; level < 3; ++level) {
            images = images.Get("Children").Get("Item", 1);
        }
        std::vector<std::string> files;
        for (const Value& image : images.Get("Children").Items()) {
            files.push_back(Attribute(image, 0x0004, 0x1500).Array<std::string>().at(0));
            EXPECT_EQ(Attribute(Attribute(image, 0x0088, 0x0200).Get("Item", 1), 0x0028, 0x0010).Long(), 32);
        }
        EXPECT_THAT(files, testing::ElementsAre("1", "2", "3"));
    }
}

}  // namespace
}  // namespace halvane::test
