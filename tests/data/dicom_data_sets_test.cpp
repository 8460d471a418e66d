/*
 * Checks the collection of data sets through its host interface: indexing, moving, removing,
 * searching, counting and reads that fail. ListOf builds a list whose data sets are named by
 * single letters, and Names turns a list back into such a string, so a test can state a whole
 * order as "CAB".
 */
#include "data/dicom_data_sets.h"

#include <gtest/gtest.h>

#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

/// One data set for each letter, which is its name; their UIDs are 1.2.1, 1.2.2 and so on.
Value ListOf(std::string_view names) {
    Value list = Create("DicomDataSets");
    for (const char name : names) {
        const Value dataSet = list.Call("AddNew");
        dataSet.Put("Name", std::string(1, name));
        // Count already includes the new data set, so the first gets 1.2.1 and a UID's last number
        // is the place where its data set started.
        dataSet.Put("InstanceUID", "1.2." + list.Get("Count").Text());
    }
    return list;
}

std::string Names(const Value& list) {
    std::string names;
    for (const Value& dataSet : list.Items()) {
        names += dataSet.Get("Name").Text();
    }
    return names;
}

TEST(DicomDataSets, AnIndexIsAWholeNumberOrAnInstanceUid) {
    const Value list = ListOf("ABC");
    for (const Variant& index : {Variant(std::uint8_t{2}), Variant(short{2}), Variant(2L), Variant("1.2.2")}) {
        EXPECT_EQ(list.Get("Item", index).Get("Name").Text(), "B");
    }

    // 0x10001 would become 1 if it were cut to 16 bits and would then reach A. "1.2" begins each
    // UID in the list but equals none. 1.0 is refused for its type, although its value is whole.
    const std::pair<Variant, Error> failures[] = {
        {0, Error::SubscriptOutOfRange},     {4, Error::SubscriptOutOfRange}, {0x10001, Error::SubscriptOutOfRange},
        {"1.2", Error::InstanceUidNotFound}, {1.0, Error::InvalidIndexType},
    };
    for (const auto& [index, error] : failures) {
        EXPECT_EQ(ErrorOf([&] { list.Get("Item", index); }), error);
        EXPECT_EQ(ErrorOf([&] { list.Call("Remove", index); }), error);
        EXPECT_EQ(ErrorOf([&] { list.Call("Move", index, 1); }), error);
    }
    EXPECT_EQ(Names(list), "ABC");
}

TEST(DicomDataSets, IsItsOwnDefaultValueYetConvertingItEnds) {
    const Value list = ListOf("A");
    EXPECT_EQ(list.Get("Item").Object(), list.Object());
    EXPECT_EQ(list.Get("_Item", Variant::Missing()).Object(), list.Object());
    // Asking the list for its default value gives the list again, so a conversion to text that
    // kept asking would never end. It has to fail instead.
    EXPECT_THROW(Create("DicomDataSet").Put("Name", list), HostError);
}

TEST(DicomDataSets, MovesOnlyToAPlaceInTheCollection) {
    const Value list = ListOf("ABC");
    // The destination is the place after the move: C goes from 3 to 1, and the next call finds it
    // by its UID and returns it to 3.
    list.Call("Move", 3, 1);
    EXPECT_EQ(Names(list), "CAB");
    list.Call("Move", "1.2.3", 3);
    EXPECT_EQ(Names(list), "ABC");
    for (const int destination : {0, 4}) {
        EXPECT_EQ(ErrorOf([&] { list.Call("Move", 1, destination); }), Error::SubscriptOutOfRange);
    }
    list.Call("Remove", "1.2.2");
    EXPECT_EQ(Names(list), "AC");
    list.Call("Clear");
    EXPECT_EQ(Names(list), "");
}

TEST(DicomDataSets, IndexOfPrefersTheObjectItselfToOneThatSharesItsData) {
    const Value owner = Create("DicomDataSet");
    const Value member = owner.Get("Command");
    const Value list = Create("DicomDataSets");
    list.Call("Add", member);
    list.Call("Add", member);
    list.Call("Add", owner.Get("Command"));

    // The same object stands at 1 and 2, and the later place is given. The object at 3 shares its
    // data but is another one, so it does not win.
    EXPECT_EQ(list.Call("IndexOf", member).Long(), 2);
    // This newly fetched object is not in the list itself, so its data decides, and the last
    // member sharing them is at 3.
    EXPECT_EQ(list.Call("IndexOf", owner.Get("Command")).Long(), 3);
    EXPECT_EQ(list.Call("IndexOf", owner).Long(), 0);
    EXPECT_EQ(ErrorOf([&] { list.Call("IndexOf", list); }), Error::InvalidObjectType);
    EXPECT_EQ(ErrorOf([&] { list.Call("Add", list); }), Error::InvalidObjectType);
}

TEST(DicomDataSets, CountBecomesALongInsteadOfWrapping) {
    const CDispPtr<DicomDataSets> items = Make<DicomDataSets>();
    const Value list{Variant(items)};
    const CDispPtr<DicomDataSet> item = Make<DicomDataSet>();
    // Add returns the new count, so the loop ends with exactly SHRT_MAX entries, all of them the
    // same object.
    while (items->Items().Add(item) < SHRT_MAX) {
    }
    EXPECT_EQ(list.Get("Count").Type(), VT_I2);
    items->Items().Add(item);
    EXPECT_EQ(list.Get("Count").Long(), SHRT_MAX + 1);
}

TEST(DicomDataSets, AFailedReadAppendsNothing) {
    const TempFolder folder;
    const Value list = Create("DicomDataSets");
    EXPECT_EQ(ErrorOf([&] { list.Call("ReadFile", (folder / "none").wstring()); }), Error::OpenForReading);
    EXPECT_EQ(ErrorOf([&] { list.Call("ReadStream", list); }), Error::NotStream);
    EXPECT_EQ(ErrorOf([&] { list.Call("ReadField", list); }), Error::UnknownFieldObject);
    // A successful read adds its data set to the list, so zero shows that none of the failures
    // left one behind.
    EXPECT_EQ(list.Get("Count").Long(), 0);
}

TEST(DicomDataSets, TagsKeepWhatTheHostPutsThere) {
    for (const char* className : {"DicomDataSet", "DicomDataSets"}) {
        const Value object = Create(className);
        EXPECT_TRUE(object.Get("Tag").IsEmpty());
        // The list is a temporary that goes at the end of this statement, so Tag has to hold a
        // reference of its own.
        object.Put("Tag", ListOf("AB"));
        EXPECT_EQ(Names(object.Get("Tag")), "AB");
    }
}

}  // namespace
}  // namespace halvane::test
