#include "data/element_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "data/variant_arrays.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr Tag ImageType{0x0008, 0x0008};
constexpr Tag ReferencedImages{0x0008, 0x1140};
constexpr Tag Private{0x0009, 0x1001};
constexpr Tag FloatPixelData{0x7FE0, 0x0008};

Variant List(std::initializer_list<Variant> items, long lowerBound = 1) {
    Variant array = MakeArray(VT_VARIANT, {{lowerBound, items.size()}});
    std::ranges::copy(items, SafeArray(array).Elements<Variant>().begin());
    return array;
}

/// Holds 0, 1, 2... in memory order.
template <class Number>
Variant Ramp(std::initializer_list<ArrayBounds> dimensions) {
    Variant array = MakeArray(VariantTypeOf<Number>, dimensions);
    const SafeArray contents(array);
    std::iota(contents.Elements<Number>().begin(), contents.Elements<Number>().end(), Number{});
    return array;
}

/// Such as "1..4 1..3 ".
std::string Shape(const Variant& value) {
    const SafeArray array(value);
    std::string shape;
    for (int dimension = 1; dimension <= array.Dimensions(); ++dimension) {
        shape += Format("%i..%i ", array.Bounds(dimension).lower, array.Bounds(dimension).Upper());
    }
    return shape;
}

class ElementValue : public testing::Test {
protected:
    Value Set(Tag tag, const Variant& value, const char* vr = nullptr) const {
        if (vr) {
            attributes_.Call("AddExplicit", long{tag.group}, long{tag.element}, vr, value);
        } else {
            attributes_.Call("Add", long{tag.group}, long{tag.element}, value);
        }
        return attributes_.Get("Item", long{tag.group}, long{tag.element});
    }

    void SetGeometry(int columns, int rows, int frames, int bits) const {
        Set(tag::Columns, columns);
        Set(tag::Rows, rows);
        Set(tag::NumberOfFrames, frames);
        Set(tag::BitsAllocated, bits);
    }

    Value attributes_ = Create("DicomDataSet").Get("Attributes");
};

TEST_F(ElementValue, IsStoredAsTheBytesOfItsVR) {
    const struct {
        const char* vr;
        Variant value;
        std::string bytes;
    } cases[] = {
        {"LO", " ABC ", "ABC "},
        {"UI", "1.2.3", "1.2.3\0"s},
        {"CS", List({"A ", " B", "", " ", "C"}), R"(A\B\\C)"},
        {"DS", List({"unused", 1, 2.5}, 0), "1\\2.5 "},
        {"US", 0x11234, "\x34\x12"},
        {"US", "12", "\x0C\0"s},
        {"US", List({1, 65535}), "\x01\0\xFF\xFF"s},
        {"OB", Ramp<std::uint8_t>({{1, 3}}), "\0\1\2\0"s},
        {"OW", Ramp<short>({{-1, 4}}), "\2\0\3\0"s},
        {"SL", Ramp<short>({{5, 2}}), "\0\0\0\0\1\0\0\0"s},
        {"FL", -2, "\0\0\0\xC0"s},
        {"OD", 2, "\0\0\0\0\0\0\0\x40"s},
        {"LO", Set(tag::Rows, 512), "512 "},
    };
    for (const auto& [vr, value, bytes] : cases) {
        EXPECT_THAT(Set(Private, value, vr).Get("RawData", 1).Bytes(),
                    testing::ElementsAreArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
            << vr;
    }
}

TEST_F(ElementValue, OfADateIsItsTextWhenItsSeparatorsDiffer) {
    const std::pair<Tag, const char*> cases[] = {
        {tag::StudyDate, "1998-07/04"}, {tag::StudyDate, "1998/07-04"}, {tag::StudyTime, "14.30:15"}};
    for (const auto& [tag, text] : cases) {
        EXPECT_EQ(Set(tag, text).Get("Value").Text(), text);
    }
    EXPECT_EQ(Set(tag::StudyDate, "1998/07/04").Get("Value").Type(), VT_DATE);
}

TEST_F(ElementValue, ThatCannotBeStoredLeavesTheOldOne) {
    const struct {
        const char* vr;
        Variant value;
        Error error;
    } cases[] = {
        {"US", List({1, 2}), Error::ArrayForSingleValuedElement},
        {"US", "many", Error::InvalidVariant},
        {"SS", 40000, Error::InvalidVariant},
        {"US", MakeArray(VT_BSTR, {{1, 1}}), Error::InvalidArrayType},
        {"US", Ramp<short>({{1, 1}, {1, 3}}), Error::InvalidArrayType},
        {"LO", Ramp<short>({{1, 1}}), Error::StringOrVariantArrayRequired},
        {"LO", List({Variant::Null()}), Error::InvalidVariant},
        {"DA", List({Date{}}), Error::DateTimeArray},
        {"DA", Create("DicomDataSet"), Error::InvalidDateVariant},
        {"SQ", 1, Error::SequenceItemNotObject},
        {"SQ", Create("DicomDataSet"), Error::InvalidObjectType},
        {"us", 1, Error::UnknownVR},
        {"UN", "text", Error::UnknownVR},
        {"AT", "524310", Error::InvalidVariant},
        {"AT", "0008,16", Error::InvalidVariant},
        {"AT", "(0008,0016", Error::InvalidVariant},
        {"AT", L"(0008,\xFF10\xFF10\xFF11\xFF16)", Error::InvalidVariant},
        {"AT", 4294967296.0, Error::InvalidVariant},
    };
    Set(tag::Rows, List({512}));
    for (const auto& each : cases) {
        EXPECT_EQ(ErrorOf([&] { Set(tag::Rows, each.value, each.vr); }), each.error) << each.vr;
    }
    EXPECT_EQ(attributes_.Get("Item", 0x28, 0x10).Long(), 512);
}

// PS3.5 6.2: an AT value is a group number and then an element number.
TEST_F(ElementValue, OfAnAttributeTagIsTheNumberThatAHostKnowsItBy) {
    const struct {
        Variant value;
        std::string bytes;
    } cases[] = {
        {0x00181063, "\x18\0\x63\x10"s},    {static_cast<long>(0xFFFEE000), "\xFE\xFF\0\xE0"s},
        {4294893568.0, "\xFE\xFF\0\xE0"s},  {"00080016", "\x08\0\x16\0"s},
        {" (0008,0016) ", "\x08\0\x16\0"s}, {"(7fe0, 0010)", "\xE0\x7F\x10\0"s},
        {"0008,0016", "\x08\0\x16\0"s},     {List({"unused", 0x00540010, "00540020"}, 0), "\x54\0\x10\0\x54\0\x20\0"s},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_THAT(Set(tag::FrameIncrementPointer, value).Get("RawData", 1).Bytes(),
                    testing::ElementsAreArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
            << Value(value).Text();
    }

    const Value list = Set(tag::FrameIncrementPointer, List({0x00181063, "(0018,1065)"}));
    EXPECT_EQ(list.Get("Value").Type(), VT_ARRAY | VT_I4);
    EXPECT_THAT(list.Get("Value").Array<long>(), ElementsAre(0x00181063, 0x00181065));
    EXPECT_EQ(list.Get("ValueByIndex", 2).Long(), 0x00181065);
    EXPECT_EQ(list.Get("VM").Long(), 2);
    const Value single = Set({0x0020, 0x9165}, static_cast<long>(0xFFFEE000));
    EXPECT_FALSE(single.Get("Multiple").Bool());
    EXPECT_EQ(single.Get("Value").Long(), static_cast<long>(0xFFFEE000));
}

// A big-endian file holds each number of a tag in its own byte order.
TEST(AttributeTags, OfSampleFilesAreTheTagsThatTheyName) {
    const auto pointer = [](const char* file, Tag sequence, Tag tag) {
        Value dataSet = Create("DicomDataSets").Call("ReadFile", SampleFile(file).wstring());
        if (sequence != Tag{}) {
            dataSet = dataSet.Get("Attributes").Get("Item", long{sequence.group}, long{sequence.element});
            dataSet = dataSet.Get("ValueByIndex", 1);
        }
        return dataSet.Get("Attributes").Get("Item", long{tag.group}, long{tag.element}).Get("Value");
    };
    for (const char* file : {"rtdose.dcm", "rtdose_expb.dcm"}) {
        EXPECT_THAT(pointer(file, {}, tag::FrameIncrementPointer).Array<long>(), ElementsAre(0x3004000C)) << file;
    }
    EXPECT_THAT(pointer("JPEG-lossy.dcm", {}, tag::FrameIncrementPointer).Array<long>(),
                ElementsAre(0x00540010, 0x00540020));
    for (const char* file : {"liver_1frame.dcm", "liver_expb_1frame.dcm"}) {
        EXPECT_EQ(pointer(file, {0x0020, 0x9222}, {0x0020, 0x9165}).Long(), 0x0062000B) << file;
    }
}

TEST_F(ElementValue, IsAListWhenTheDictionaryAllowsSeveral) {
    const Value list = Set(ImageType, "A\\\\B");
    EXPECT_THAT(list.Get("Value").Array<std::string>(), ElementsAre("A", "", "B"));
    EXPECT_EQ(Shape(list.Get("Value")), "1..3 ");
    EXPECT_EQ(list.Get("VM").Long(), 3);
    EXPECT_EQ(list.Get("ValueByIndex", 3).Text(), "B");
    EXPECT_TRUE(list.Get("ValueByIndex", 4).IsEmpty());
    EXPECT_TRUE(list.Get("ValueByIndex", -2).IsEmpty());

    const Value single = Set(tag::PatientID, "A\\B");
    EXPECT_FALSE(single.Get("Multiple").Bool());
    EXPECT_EQ(single.Get("ValueByIndex", 2).Text(), "A\\B");
    EXPECT_THAT(Set(FloatPixelData, Ramp<float>({{1, 3}})).Get("Value").Array<float>(), ElementsAre(0, 1, 2));

    const Value numbers = Set(Private, List({1, 2}), "US");
    EXPECT_EQ(numbers.Get("Value").Type(), VT_ARRAY | VT_I2);
    EXPECT_EQ(numbers.Get("ValueByIndex", 2).Long(), 2);
    numbers.Put("VR", "FD");
    EXPECT_EQ(numbers.Get("Value").Text(), "short, invalid data");
}

TEST_F(ElementValue, TakesItsVRFromTheDataSetWhereTheStandardSaysSo) {
    const Value smallest = Set({0x0028, 0x0106}, -2);
    EXPECT_EQ(smallest.Long(), 65534);
    Set(tag::PixelRepresentation, 1);
    EXPECT_EQ(smallest.Long(), -2);

    Set(tag::DataValueRepresentation.InGroup(0x5002), 2);
    EXPECT_THAT(Set(tag::CurveData.InGroup(0x5002), List({0.5, 2})).Get("Value").Array<float>(), ElementsAre(0.5, 2));
    EXPECT_EQ(Set(tag::CurveData, List({1, 2})).Get("Value").Type(), VT_ARRAY | VT_I2);
}

TEST_F(ElementValue, OfASequenceIsTheHostsOwnCollection) {
    const Value items = Create("DicomDataSets");
    const Value sequence = Set(ReferencedImages, items);
    items.Call("Add", Create("DicomDataSet"));
    EXPECT_EQ(sequence.Get("Value").Object(), items.Object());
    EXPECT_EQ(sequence.Get("VM").Long(), 1);
    EXPECT_EQ(sequence.Get("ValueByIndex", 1).Object(), items.Get("Item", 1).Object());
    EXPECT_EQ(ErrorOf([&] { sequence.Get("ValueByIndex", 2); }), Error::SubscriptOutOfRange);
}

TEST_F(ElementValue, OfPixelDataIsAnArrayByColumnRowAndFrame) {
    SetGeometry(2, 2, 2, 16);
    const Value pixels = Set(tag::PixelData, Ramp<short>({{0, 3}, {0, 3}, {0, 3}}));
    EXPECT_THAT(pixels.Get("Value").Array<short>(), ElementsAre(13, 14, 16, 17, 22, 23, 25, 26));
    EXPECT_EQ(Shape(pixels.Get("RawData", 0)), "0..15 ");

    SetGeometry(4, 3, 1, 8);
    Set(tag::SamplesPerPixel, 3);
    const Variant bytes = Ramp<std::uint8_t>({{5, 36}});
    EXPECT_EQ(Shape(Set(tag::PixelData, bytes).Get("Value")), "1..12 1..3 1..1 ");
    Set(tag::PlanarConfiguration, 1);
    const Value planar = Set(tag::PixelData, bytes, "OB");
    EXPECT_EQ(planar.Get("Value").Bytes(), Value(bytes).Bytes());
    EXPECT_EQ(Shape(planar.Get("VariantValue", false)), "1..4 1..9 1..1 ");
    EXPECT_EQ(Shape(planar.Get("VariantValue", true)), "1..4 1..9 ");
    EXPECT_EQ(planar.Get("VariantValue", true).Type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(planar.Get("VariantValue", true).Array<std::uint8_t>(), Value(bytes).Bytes());
}

TEST_F(ElementValue, OfPixelDataIsRefusedWhenItIsNotWhatItClaims) {
    for (const Variant& value :
         {Variant(1), List({1}), Ramp<short>({{0, 1}}), Ramp<short>({{1, 1}, {1, 1}, {1, 1}, {1, 1}})}) {
        EXPECT_EQ(ErrorOf([&] { Set(tag::PixelData, value); }), Error::InvalidPixelArray);
    }
    SetGeometry(2, 2, 2'000'000'000, 8);
    const Value pixels = Set(tag::PixelData, Ramp<std::uint8_t>({{1, 4}}));
    EXPECT_EQ(ErrorOf([&] { pixels.Get("Value"); }), Error::ShortPixelData);
}

TEST(HostValues, AreListsOfStringsOrIntegersFromTheirOwnLowerBound) {
    EXPECT_THAT(VariantToStringArray(List({" A", "", 2}, 0)), ElementsAre("A", "2"));
    EXPECT_THAT(VariantToStringArray(" "), ElementsAre(""));
    EXPECT_THAT(VariantToIntArray(List({"7", 8}, 0), 1).values, ElementsAre(7, 8));
    EXPECT_EQ(ErrorOf([] { VariantToIntArray(Ramp<short>({{1, 1}})); }), Error::LongIntegersRequired);

    const Variant table = Ramp<long>({{1, 2}, {0, 3}});
    EXPECT_THAT(VariantToIntArray(table, 2).values, ElementsAre(1, 3, 5));
    EXPECT_EQ(ErrorOf([&] { VariantToIntArray(table, 3); }), Error::SubscriptOutOfRange);
    EXPECT_EQ(VariantArrayToVariants(Ramp<short>({{1, 1}, {1, 1}}), true).Type(), VT_I2);
}

TEST(DumpLine, ShowsTagLengthVRAndValue) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    const auto line = [&](Tag tag, const Variant& value, std::uint32_t length) {
        return DumpLine(*MakeElementFromValue(*message, tag, value), *message, length, true);
    };
    EXPECT_EQ(line(tag::Rows, 512, 2), "(0028,0010) 0002 US 512 (0x200)");
    EXPECT_EQ(line(tag::Rows, Variant::Null(), 0), "(0028,0010) 0000 US ");
    EXPECT_EQ(line(ImageType, "A\\B", 4), "(0008,0008) 0004 CS Array of 2 items");
    EXPECT_EQ(line(ReferencedImages, Variant::Null(), 0), "(0008,1140) 0000 SQ  start");
    EXPECT_EQ(line(tag::PixelData, Ramp<short>({{1, 8}}), 16), "(7FE0,0010) 0010 OB Pixel Data");
}

}  // namespace
}  // namespace halvane::test
