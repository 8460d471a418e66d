/*
 * Drives a data set through its host interface, where members are reached by name with Get, Put
 * and Call. Attribute looks up an element by tag and NewInstance gives a data set with three
 * attributes; several tests start from these. TextTakers is a table of ways to put text in, which
 * three tests walk to compare raw bytes before and after a refusal or to check what was encoded.
 * Two tests hand the written file to an outside program, dcmdump or pydicom, so that a mistake
 * made alike in writing and in reading still shows.
 */
#include "data/dicom_data_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/host_pointer.h"
#include "frame/uids.h"
#include "platform/format.h"
#include "platform/safe_array.h"
#include "platform/text.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

// Gives the attribute object rather than its value, so that callers can ask it for Value, RawData
// or Exists. An absent element gives an object too, whose Exists is false.
Value Attribute(const Value& dataSet, Tag tag) {
    return dataSet.Get("Attributes").Get("Item", long{tag.group}, long{tag.element});
}

// MakeDictionary's test counts exactly these three attributes, so a fourth here would break it.
// The name is what the tests read back to tell that the contents came through.
Value NewInstance() {
    Value dataSet = Create("DicomDataSet");
    dataSet.Put("SOPClass", uid::RawDataStorage);
    dataSet.Put("InstanceUID", "1.2.3");
    dataSet.Put("Name", "Doe^Jane");
    return dataSet;
}

TEST(DicomDataSet, NamedPropertiesReachTheirAttributesInAFile) {
    const struct {
        const char* property;
        const char* value;
        const char* element;
    } cases[] = {
        {"SOPClass", "1.2.3.4", "(0008,0016) UI"},
        {"InstanceUID", "1.2.3.5", "(0008,0018) UI"},
        {"StudyDescription", "Head", "(0008,1030) LO"},
        {"SeriesDescription", "Axial", "(0008,103e) LO"},
        {"Name", "Doe^Jane", "(0010,0010) PN"},
        {"PatientID", "A17", "(0010,0020) LO"},
        {"Sex", "F", "(0010,0040) CS"},
        {"StudyUID", "1.2.3.6", "(0020,000d) UI"},
        {"SeriesUID", "1.2.3.77", "(0020,000e) UI"},
    };
    const Value dataSet = Create("DicomDataSet");
    for (const auto& row : cases) {
        EXPECT_EQ(dataSet.Get(row.property).Text(), "");
        // The row's index is the number of attributes put so far: 0 before SOPClass, 8 before
        // SeriesUID. Reading the absent property just above must therefore not have created it.
        EXPECT_EQ(dataSet.Get("Attributes").Get("Count").Long(), &row - cases);
        dataSet.Put(row.property, row.value);
    }
    const TempFolder folder;
    dataSet.Call("WriteFile", (folder / "a.dcm").wstring(), true);

    const std::string dump = RunPeer({"dcmdump", folder / "a.dcm"}).output;
    const Value read = Create("DicomDataSets").Call("ReadFile", (folder / "a.dcm").wstring());
    for (const auto& row : cases) {
        // The dump shows the tag and VR that each property used, for instance "(0010,0010) PN
        // [Doe^Jane]"; reading back through the same property alone could not reveal a wrong tag.
        EXPECT_THAT(dump, HasSubstr(Format("%s [%s]", row.element, row.value)));
        // DICOM pads values to an even length, so "A17" takes four bytes in the file and must come
        // back without its padding.
        EXPECT_EQ(read.Get(row.property).Text(), row.value);
    }
}

TEST(DicomDataSet, DateOfBirthIsADateOrZero) {
    // Automation dates count days from 30 December 1899, which makes this 1 January 2000, the
    // "20000101" expected below.
    constexpr Date Millennium{36526};
    const Value dataSet = Create("DicomDataSet");
    EXPECT_TRUE(dataSet.Get("DateOfBirth").IsNull());
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").Double(), 0);

    dataSet.Put("DateOfBirthAsDate", Millennium);
    EXPECT_THAT(Attribute(dataSet, tag::PatientBirthDate).Get("RawData", 0).Bytes(),
                testing::ElementsAreArray(std::string_view("20000101")));
    EXPECT_EQ(dataSet.Get("DateOfBirth").Type(), VT_DATE);
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").As<Date>(), Millennium);

    // Null takes the date away again. DateOfBirthAsDate cannot express that, so it falls back to
    // 0.
    dataSet.Put("DateOfBirth", Variant::Null());
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").Double(), 0);
}

TEST(DicomDataSet, AnArrayCountsFromZeroAndKeepsTheSyntaxAndMetaInformation) {
    const Value dataSet = NewInstance();
    EXPECT_EQ(dataSet.Get("ReceivedSyntax").Text(), uid::ImplicitVRLittleEndian);
    // A group 0002 element belongs to the file's meta information and is reached through Command,
    // not through the data set's own attributes. It is looked for there again after the reading.
    dataSet.Get("Command").Get("Attributes").Call("Add", 0x0002, 0x0016, "SOURCE");

    const Value bytes = dataSet.Call("WriteArray", true, uid::ExplicitVRBigEndian);
    EXPECT_EQ(SafeArray(bytes).Bounds().lower, 0);
    // With no address and no length, WriteMemory gives the size needed. It must be asked with the
    // same syntax as the array, since the encoded size depends on it.
    EXPECT_EQ(dataSet.Call("WriteMemory", 0, 0, true, uid::ExplicitVRBigEndian).Long(), std::ssize(bytes.Bytes()));

    const Value read = Create("DicomDataSets").Call("ReadArray", bytes);
    EXPECT_EQ(read.Get("Name").Text(), "Doe^Jane");
    // Differs from the implicit syntax that an unread data set reports, so it must have come from
    // the array.
    EXPECT_EQ(read.Get("ReceivedSyntax").Text(), uid::ExplicitVRBigEndian);
    EXPECT_EQ(Attribute(read.Get("Command"), {0x0002, 0x0016}).Get("Value").Text(), "SOURCE");
}

TEST(DicomDataSet, WhatIsWrittenToAStreamReadsBackFromItAndFromItsMemory) {
    CInterfacePtr<IStream> stream;
    // TRUE makes the stream free its memory when it is released, so the block fetched below
    // belongs to the stream and must not be freed here.
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
    const Value dataSet = NewInstance();
    dataSet.Call("WriteStream", stream, true);
    // Writing leaves the position at the end, where a read would find nothing.
    Check(stream->Seek({}, STREAM_SEEK_SET, nullptr));
    const Value list = Create("DicomDataSets");
    EXPECT_EQ(list.Call("ReadStream", stream).Get("Name").Text(), "Doe^Jane");

    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(stream.Get(), &block));
    const Variant handle = AutomationType<HostPointer>::To({block});
    // As long as the former name, so the data still fits the block that the stream allocated.
    dataSet.Put("Name", "Roe^John");
    // The block may be larger than the data, so the length that this call returns, not GlobalSize,
    // is passed on to ReadMemory.
    const Value length = dataSet.Call("WriteMemory", handle, static_cast<long>(GlobalSize(block)), true);
    EXPECT_EQ(list.Call("ReadMemory", handle, length).Get("Name").Text(), "Roe^John");
    EXPECT_EQ(list.Get("Count").Long(), 2);
}

TEST(DicomDataSet, MakeDictionaryLeavesTheFormerContentsToThoseWhoShareThem) {
    const Value dataSet = NewInstance();
    // Has to be fetched before MakeDictionary, which gives the data set new contents and leaves
    // this object with the old ones.
    const Value former = dataSet.Get("Attributes");
    dataSet.Call("MakeDictionary");

    EXPECT_EQ(former.Get("Count").Long(), 3);
    EXPECT_TRUE(Attribute(dataSet, tag::PatientName).Get("Value").IsNull());
    EXPECT_TRUE(Attribute(dataSet, tag::Rows).Get("Exists").Bool());
    // The item tag marks structure within sequences and is no attribute, so the dictionary must
    // leave it out.
    EXPECT_FALSE(Attribute(dataSet, tag::Item).Get("Exists").Bool());
    EXPECT_NO_THROW(Create("DicomDataSets").Call("ReadArray", dataSet.Call("WriteArray", true)));
}

/// A list of values, as a host gives one.
Variant List(std::initializer_list<Variant> items) {
    Variant array = MakeArray(VT_VARIANT, {{1, items.size()}});
    std::ranges::copy(items, SafeArray(array).Elements<Variant>().begin());
    return array;
}

/// Each way in which a host gives a data set text, with the element that it goes into.
struct TextTaker {
    const char* name;
    // The element whose raw bytes the tests compare, so it has to be the one that give writes.
    Tag tag;
    std::function<void(const Value& dataSet, const std::wstring& text)> give;
};

std::vector<TextTaker> TextTakers() {
    const auto property = [](const char* name) {
        // Captured by value, because the function is called after TextTakers has returned.
        return [name](const Value& dataSet, const std::wstring& text) { dataSet.Put(name, text); };
    };
    const auto add = [](Tag tag) {
        return [tag](const Value& dataSet, const std::wstring& text) {
            dataSet.Get("Attributes").Call("Add", long{tag.group}, long{tag.element}, text);
        };
    };
    constexpr Tag Occupation{0x0010, 0x2180};
    constexpr Tag OtherPatientNames{0x0010, 0x1001};
    constexpr Tag PrivateText{0x0009, 0x1010};
    return {
        {"Name", tag::PatientName, property("Name")},
        {"PatientID", tag::PatientID, property("PatientID")},
        {"StudyDescription", tag::StudyDescription, property("StudyDescription")},
        {"DateOfBirth", tag::PatientBirthDate, property("DateOfBirth")},
        {"Attributes.Add", Occupation, add(Occupation)},
        {"Attributes.AddExplicit", PrivateText,
         [](const Value& dataSet, const std::wstring& text) {
             // An odd group is private, so the VR is passed along with the text.
             dataSet.Get("Attributes").Call("AddExplicit", 0x0009, 0x1010, "LO", text);
         }},
        {"Attributes.Add of a list", OtherPatientNames,
         [](const Value& dataSet, const std::wstring& text) {
             // The text comes second, after a value that any of the character sets can hold, so a
             // refusal has to cover the whole list and not just its first value.
             dataSet.Get("Attributes").Call("Add", 0x0010, 0x1001, List({L"OLDER", text}));
         }},
    };
}

std::vector<std::uint8_t> RawValue(const Value& dataSet, Tag tag) {
    return Attribute(dataSet, tag).Get("RawData", 0).Bytes();
}

// Windows would put "Lodz" and "??*" in their place, and "?" is a wildcard in a query.
TEST(DicomDataSet, TextThatTheCodePageCannotHoldIsRefusedAndChangesNothing) {
    for (const TextTaker& taker : TextTakers()) {
        for (const wchar_t* text : {L"\u0141\u00F3d\u017A", L"\u5C71\u7530*"}) {
            SCOPED_TRACE(testing::Message() << taker.name << ' ' << Narrow(text, CP_UTF8));
            const Value dataSet = NewInstance();
            // Puts an element there whose bytes would betray a partial change. DateOfBirth accepts
            // this too, although it is no date.
            taker.give(dataSet, L"OLD");
            const std::vector<std::uint8_t> before = RawValue(dataSet, taker.tag);
            const long count = dataSet.Get("Attributes").Get("Count").Long();

            EXPECT_EQ(ErrorOf([&] { taker.give(dataSet, text); }), Error::TextNotInCharacterSet);
            EXPECT_EQ(RawValue(dataSet, taker.tag), before);
            EXPECT_EQ(dataSet.Get("Attributes").Get("Count").Long(), count);
        }
    }
    try {
        Create("DicomDataSet").Put("Name", L"\u0141\u00F3d\u017A");
        ADD_FAILURE() << "the name was taken";
    } catch (const HostError& error) {
        // The message names the code page and the first character that it lacks. U+017A is missing
        // from 1252 as well but stands later in the text.
        EXPECT_THAT(error.description, testing::AllOf(HasSubstr("1252"), HasSubstr("U+0141")));
    }
}

TEST(DicomDataSet, TextThatNoneOfTheDataSetsCharacterSetsHoldsIsRefusedAndChangesNothing) {
    // The last column is the first character that the set lacks: Latin-1 has neither the euro sign
    // nor U+0160, and the euro comes first. Both are in code page 1252, so that row also shows
    // that the data set's own character set decides. The third set has an empty first value, which
    // stands for the default repertoire, and the last text ends in half a surrogate pair.
    const struct {
        const char* characterSet;
        const wchar_t* text;
        const char* missing;
    } cases[] = {
        {"ISO_IR 100", L"Euro\u20AC^\u0160\u00E1rka", "U+20AC"},
        {"ISO_IR 144", L"\u0416\u00E9", "U+00E9"},
        {"\\ISO 2022 IR 87", L"\u5C71\u0141", "U+0141"},
        {"ISO_IR 192", L"a\xD800", "U+D800"},
    };
    for (const auto& [characterSet, text, missing] : cases) {
        for (const TextTaker& taker : TextTakers()) {
            if (taker.tag == tag::PatientBirthDate) {
                continue;  // no character set governs a date
            }
            SCOPED_TRACE(testing::Message() << characterSet << ' ' << taker.name);
            const Value dataSet = NewInstance();
            // Has to precede the text, which is checked against the character set when it is
            // given.
            dataSet.Get("Attributes").Call("Add", 0x0008, 0x0005, characterSet);
            taker.give(dataSet, L"OLD");
            const std::vector<std::uint8_t> before = RawValue(dataSet, taker.tag);
            try {
                taker.give(dataSet, text);
                ADD_FAILURE() << "the text was taken";
            } catch (const HostError& error) {
                EXPECT_EQ(error.code, 1454);
                EXPECT_THAT(error.description, testing::AllOf(HasSubstr(characterSet), HasSubstr(missing)));
            }
            EXPECT_EQ(RawValue(dataSet, taker.tag), before);
        }
    }
}

TEST(DicomDataSet, TextThatTheCodePageHoldsIsWrittenInIt) {
    const Value dataSet = NewInstance();
    dataSet.Get("Attributes").Call("Add", 0x0008, 0x0005, "ISO_IR 100");
    const std::vector<TextTaker> takers = TextTakers();
    for (const TextTaker& taker : takers) {
        taker.give(dataSet, L"M\u00FCller");
    }
    const TempFolder folder;
    dataSet.Call("WriteFile", (folder / "a.dcm").wstring(), true);

    // UTF-8 mode makes the output comparable with the literal below. An element that pydicom
    // leaves as bytes is decoded as Latin-1, which is what ISO_IR 100 names.
    PeerCommand pydicom{"python3", "-X", "utf8", "-c", R"(
import sys, pydicom
data_set = pydicom.dcmread(sys.argv[1])
for tag in sys.argv[2:]:
    element = data_set[int(tag, 16)]
    print(element.value.decode('latin-1') if isinstance(element.value, bytes) else element.value)
)", folder / "a.dcm"};
    for (const TextTaker& taker : takers) {
        pydicom.emplace_back(Format("%04X%04X", taker.tag.group, taker.tag.element));
    }
    const PeerResult read = RunPeer(pydicom);
    EXPECT_EQ(read.status, 0) << read.output;
    // One line for each taker in the order of TextTakers, so a new taker there needs a line here.
    EXPECT_EQ(read.output, "Müller\nMüller\nMüller\nMüller\nMüller\nMüller\n[OLDER, Müller]\n");
}

TEST(DicomDataSet, AnMrdrMustBeSetToADataSetBeforeItIsRead) {
    const Value record = Create("DicomDataSet");
    EXPECT_EQ(ErrorOf([&] { record.Put("MRDR", Create("DicomGlobal")); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { record.Put("MRDR", CInterfacePtr<IDispatch>()); }), Error::InvalidObjectType);
    // Neither refused object was kept, so the record still counts as having no MRDR.
    EXPECT_EQ(ErrorOf([&] { record.Get("MRDR"); }), Error::UndefinedMrdr);
}

}  // namespace
}  // namespace halvane::test
