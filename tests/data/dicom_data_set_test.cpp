#include "data/dicom_data_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/host_pointer.h"
#include "frame/uids.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

Value Attribute(const Value& dataSet, Tag tag) {
    return dataSet.Get("Attributes").Get("Item", long{tag.group}, long{tag.element});
}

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
        EXPECT_EQ(dataSet.Get("Attributes").Get("Count").Long(), &row - cases);
        dataSet.Put(row.property, row.value);
    }
    const TempFolder folder;
    dataSet.Call("WriteFile", (folder / "a.dcm").wstring(), true);

    const std::string dump = RunPeer({"dcmdump", folder / "a.dcm"}).output;
    const Value read = Create("DicomDataSets").Call("ReadFile", (folder / "a.dcm").wstring());
    for (const auto& row : cases) {
        EXPECT_THAT(dump, HasSubstr(Format("%s [%s]", row.element, row.value)));
        EXPECT_EQ(read.Get(row.property).Text(), row.value);
    }
}

TEST(DicomDataSet, DateOfBirthIsADateOrZero) {
    constexpr Date Millennium{36526};
    const Value dataSet = Create("DicomDataSet");
    EXPECT_TRUE(dataSet.Get("DateOfBirth").IsNull());
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").Double(), 0);

    dataSet.Put("DateOfBirthAsDate", Millennium);
    EXPECT_THAT(Attribute(dataSet, tag::PatientBirthDate).Get("RawData", 0).Bytes(),
                testing::ElementsAreArray(std::string_view("20000101")));
    EXPECT_EQ(dataSet.Get("DateOfBirth").Type(), VT_DATE);
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").As<Date>(), Millennium);

    dataSet.Put("DateOfBirth", Variant::Null());
    EXPECT_EQ(dataSet.Get("DateOfBirthAsDate").Double(), 0);
}

TEST(DicomDataSet, AnArrayCountsFromZeroAndKeepsTheSyntaxAndMetaInformation) {
    const Value dataSet = NewInstance();
    EXPECT_EQ(dataSet.Get("ReceivedSyntax").Text(), uid::ImplicitVRLittleEndian);
    dataSet.Get("Command").Get("Attributes").Call("Add", 0x0002, 0x0016, "SOURCE");

    const Value bytes = dataSet.Call("WriteArray", true, uid::ExplicitVRBigEndian);
    EXPECT_EQ(SafeArray(bytes).Bounds().lower, 0);
    EXPECT_EQ(dataSet.Call("WriteMemory", 0, 0, true, uid::ExplicitVRBigEndian).Long(), std::ssize(bytes.Bytes()));

    const Value read = Create("DicomDataSets").Call("ReadArray", bytes);
    EXPECT_EQ(read.Get("Name").Text(), "Doe^Jane");
    EXPECT_EQ(read.Get("ReceivedSyntax").Text(), uid::ExplicitVRBigEndian);
    EXPECT_EQ(Attribute(read.Get("Command"), {0x0002, 0x0016}).Get("Value").Text(), "SOURCE");
}

TEST(DicomDataSet, WhatIsWrittenToAStreamReadsBackFromItAndFromItsMemory) {
    CInterfacePtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
    const Value dataSet = NewInstance();
    dataSet.Call("WriteStream", stream, true);
    Check(stream->Seek({}, STREAM_SEEK_SET, nullptr));
    const Value list = Create("DicomDataSets");
    EXPECT_EQ(list.Call("ReadStream", stream).Get("Name").Text(), "Doe^Jane");

    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(stream.Get(), &block));
    const Variant handle = AutomationType<HostPointer>::To({block});
    dataSet.Put("Name", "Roe^John");
    const Value length = dataSet.Call("WriteMemory", handle, static_cast<long>(GlobalSize(block)), true);
    EXPECT_EQ(list.Call("ReadMemory", handle, length).Get("Name").Text(), "Roe^John");
    EXPECT_EQ(list.Get("Count").Long(), 2);
}

TEST(DicomDataSet, MakeDictionaryLeavesTheFormerContentsToThoseWhoShareThem) {
    const Value dataSet = NewInstance();
    const Value former = dataSet.Get("Attributes");
    dataSet.Call("MakeDictionary");

    EXPECT_EQ(former.Get("Count").Long(), 3);
    EXPECT_TRUE(Attribute(dataSet, tag::PatientName).Get("Value").IsNull());
    EXPECT_TRUE(Attribute(dataSet, tag::Rows).Get("Exists").Bool());
    EXPECT_FALSE(Attribute(dataSet, tag::Item).Get("Exists").Bool());
    EXPECT_NO_THROW(Create("DicomDataSets").Call("ReadArray", dataSet.Call("WriteArray", true)));
}

TEST(DicomDataSet, AnMrdrMustBeSetToADataSetBeforeItIsRead) {
    const Value record = Create("DicomDataSet");
    EXPECT_EQ(ErrorOf([&] { record.Put("MRDR", Create("DicomGlobal")); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { record.Put("MRDR", CInterfacePtr<IDispatch>()); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { record.Get("MRDR"); }), Error::UndefinedMrdr);
}

}  // namespace
}  // namespace halvane::test
