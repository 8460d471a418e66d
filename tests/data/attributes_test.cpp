/*
 * Tests the attributes of a DICOM data set as a script sees them, through late-bound calls by
 * name. Most tests start from ThreeAttributes, change the collection or one attribute, and read
 * the result back through other members. They cover order and replacement by tag, changes during
 * an enumeration, attributes that outlive their data set, and how the same bytes read under
 * another VR.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/query_interface.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

Value ThreeAttributes() {
    // The data set itself is a temporary, so the collection must keep what it needs alive after
    // this statement.
    Value attributes = Create("DicomDataSet").Get("Attributes");
    // Adds the highest tag first, so a collection that merely kept the order of insertion would
    // fail the tests of order.
    attributes.Call("Add", 0x28, 0x10, 512);
    attributes.Call("Add", 0x10, 0x10, "Doe^Jane");
    attributes.Call("Add", 0x10, 0x20, "ID");
    return attributes;
}

std::string TagOf(const Value& attribute) {
    return Format("%04X,%04X", attribute.Get("Group").Long(), attribute.Get("Element").Long());
}

TEST(Attributes, AreKeptInTagOrderOneForEachTag) {
    const Value attributes = ThreeAttributes();
    // The group is cut to 16 bits, so 0x10010 becomes 0x0010 and the name replaces "Doe^Jane".
    // Removing the absent (0010,0030) is no error, and the count stays at 3.
    attributes.Call("Add", 0x10010, 0x10, "Roe^Ann");
    attributes.Call("Remove", 0x10, 0x30);
    EXPECT_EQ(attributes.Get("Count").Long(), 3);
    // Indexes run from 1 to the count, and 0 also gives the first attribute. That is why 3 is the
    // last of three and 4 is out of range.
    EXPECT_EQ(attributes.Get("ItemByIndex", 0).Text(), "Roe^Ann");
    EXPECT_EQ(attributes.Get("ItemByIndex", 3).Get("Description").Text(), "Rows");
    EXPECT_EQ(ErrorOf([&] { attributes.Get("ItemByIndex", 4); }), Error::SubscriptOutOfRange);
}

TEST(Attributes, TellAMissingElementFromAnEmptyOne) {
    const Value attributes = ThreeAttributes();
    attributes.Call("Add", 0x10, 0x20, Variant::Null());
    // Element 0x20 was added with Null and exists without a value, while 0x30 was never added.
    // Asking for it gives an attribute rather than an error, and Exists alone tells the two apart.
    for (const auto& [element, exists] : {std::pair(0x20, true), {0x30, false}}) {
        const Value attribute = attributes.Get("Item", 0x10, element);
        EXPECT_EQ(attribute.Get("Exists").Bool(), exists);
        EXPECT_TRUE(attribute.Get("Value").IsNull());
        EXPECT_EQ(attribute.Get("VM").Long(), 0);
    }
}

TEST(Attributes, CanBeRemovedAndAddedDuringAnEnumeration) {
    const Value attributes = ThreeAttributes();
    const auto enumerator = Query<IEnumVARIANT>(attributes.Get("_NewEnum").Object());
    std::vector<std::string> seen;
    // The item is replaced by an empty Value before the next round, because Next writes over its
    // output without releasing what was there.
    for (Value item; enumerator->Next(1, &item, nullptr) == S_OK; item = Value()) {
        seen.push_back(TagOf(item));
        attributes.Call("Remove", item.Get("Group"), item.Get("Element"));
        if (seen.size() == 1) {
            // Removes the attribute that was due next and adds one after it. The enumeration must
            // go on by tag: a stored position would skip an entry or show the one removed.
            attributes.Call("Remove", 0x10, 0x20);
            attributes.Call("Add", 0x10, 0x40, "F");
        }
    }
    EXPECT_THAT(seen, ElementsAre("0010,0010", "0010,0040", "0028,0010"));
}

TEST(Attribute, OutlivesItsDataSetAndItsRemoval) {
    Value attributes = Create("DicomDataSets").Call("ReadFile", SampleFile("MR_small.dcm").wstring()).Get("Attributes");
    const Value pixels = attributes.Get("Item", 0x7FE0, 0x10);
    // Read before the removal, to have something to compare the detached attribute with.
    const std::vector<std::uint8_t> before = pixels.Get("RawData", 0).Bytes();
    attributes.Call("Remove", 0x7FE0, 0x10);
    attributes = Value();
    EXPECT_EQ(pixels.Get("Value").Bytes(), before);
    // The value can still be read, but a change of VR needs the element to be in a data set.
    EXPECT_EQ(ErrorOf([&] { pixels.Put("VR", "OB"); }), Error::ElementAbsent);
}

TEST(Attribute, GivenAnotherVRKeepsItsBytes) {
    const Value rows = ThreeAttributes().Get("Item", 0x28, 0x10);
    EXPECT_EQ(ErrorOf([&] { rows.Put("VR", "O"); }), Error::InvalidNewVR);
    rows.Put("VR", "OB");
    // Rows holds 512, which is 0x0200 and is stored low byte first, as 0 and 2.
    EXPECT_THAT(rows.Get("Value").Bytes(), ElementsAre(0, 2));
    rows.Put("VR", "FD");
    // An FD value takes eight bytes and there are two, so it reads as 0 and not as an error.
    EXPECT_EQ(rows.Get("Value").Double(), 0);
    rows.Put("VR", "SQ");
    EXPECT_TRUE(rows.Get("Value").IsNull());
    rows.Put("VR", "UN");
    EXPECT_EQ(rows.Get("Value").Text(), "Unknown Data Type");
    EXPECT_EQ(SafeArray(rows.Get("RawData", 0)).Bounds().lower, 0);
}

TEST(Attribute, GivesTheEndsOfADateRange) {
    // Passed to the properties as the value to return for an end that the range leaves open. It
    // can't be confused with the dates expected here, which are 2 and 4.
    constexpr double Open = -1;
    const struct {
        const char* text;
        double from, to;
    } cases[] = {{"19000101-19000103", 2, 4},
                 {"19000101", 2, 2},
                 {"-19000103", Open, 4},
                 {"19000101-", 2, Open},
                 {"", Open, Open}};
    const Value attributes = ThreeAttributes();
    for (const auto& [text, from, to] : cases) {
        // The tag is the same in each round, so every Add replaces the text of the case before.
        attributes.Call("Add", 8, 0x20, text);
        EXPECT_EQ(attributes.Get("Item", 8, 0x20).Get("DateTimeFrom", Date{Open}).Double(), from) << text;
        EXPECT_EQ(attributes.Get("Item", 8, 0x20).Get("DateTimeTo", Date{Open}).Double(), to) << text;
    }
    // The patient's name has no date VR, so asking for a range is an error even though a default
    // is given.
    EXPECT_EQ(ErrorOf([&] { attributes.Get("Item", 0x10, 0x10).Get("DateTimeTo", Date{}); }), Error::BadDateTimeVR);
}

}  // namespace
}  // namespace halvane::test
