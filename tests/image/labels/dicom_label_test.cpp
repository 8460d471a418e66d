/*
 * Drives labels and their collections through the built module's objects, by property and method
 * name, as a host program would. The tests cover the conversion of property values, who owns a
 * label once it is added, and what becomes of its tie to an image when the image or collection
 * goes away. Texts shows a collection's order as one string, and AddTied with MeasuringError shows
 * whether a label still finds its image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

std::string Texts(const Value& labels) {
    std::string texts;
    for (const Value& label : labels.Items()) {
        texts += label.Get("Text").Text();
    }
    return texts;
}

Value AddTied(const Value& labels) {
    Value label = labels.Call("AddNew");
    label.Put("ImageTied", true);
    return label;
}

// Reading the units needs the image that the label is tied to, so the error tells whether there is
// one. The units themselves are dropped.
Error MeasuringError(const Value& label) {
    return ErrorOf([&] { label.Get("ROIDistanceUnits"); });
}

TEST(DicomLabel, PropertiesConvertWhatTheyAreGiven) {
    const struct {
        const char* written;
        Variant value;
        const char* read;
        const char* expected;
    } cases[] = {
        {"LeftFloat", -2.7, "Left", "-2"},       {"WidthFloat", 1e30, "Width", "32767"},
        {"LineWidth", 3, "LineWidthFloat", "3"}, {"BackColourAsLong", -2147483633, "BackColour", "-2147483633"},
        {"LabelType", 12, "LabelType", "12"},    {"Text", 42, "Text", "42"},
        {"Text", Variant::Null(), "Text", ""},   {"Text", Variant(), "Text", ""},
    };
    // Fractions are cut towards zero, and a width too large for 16 bits stops at 32767. The text
    // set beforehand shows that Null and Empty clear it instead of being ignored.
    for (const auto& [written, value, read, expected] : cases) {
        const Value label = Create("DicomLabel");
        label.Put("Text", "before");
        label.Put(written, value);
        EXPECT_EQ(label.Get(read).Text(), expected) << written;
    }
    EXPECT_EQ(ErrorOf([] { Create("DicomLabel").Put("Text", MakeArray(VT_I4, {{0, 2}})); }), Error::InvalidVariant);
}

TEST(DicomLabel, PointsAreAnArrayOfShorts) {
    const Value label = Create("DicomLabel");
    EXPECT_THAT(label.Get("Points").Array<int>(), ElementsAre());
    // Three numbers leave the second point without a y, which reads back below as -2, the y before
    // it. The 40000 that follows wraps to 40000 - 65536 = -25536. The lower bound is 0 here but 1
    // when read.
    label.Put("Points", MakeArray<short>(std::vector<short>{1, -2, 3}, 0));
    label.Call("AddPoint", 40000, 5);
    // Wrong in turn by element type, by number of dimensions and by not being an array. The points
    // read afterwards show that none of them changed the label.
    for (const Variant& wrong : {MakeArray(VT_I4, {{0, 2}}), MakeArray(VT_I2, {{0, 2}, {0, 2}}), Variant(short{1})}) {
        EXPECT_EQ(ErrorOf([&] { label.Put("Points", wrong); }), Error::InvalidPointsArray);
    }
    const Value points = label.Get("Points");
    EXPECT_EQ(points.Type(), VT_ARRAY | VT_I2);
    EXPECT_EQ(SafeArray(points).Bounds().lower, 1);
    EXPECT_THAT(points.Array<int>(), ElementsAre(1, -2, 3, -2, 40000 - 65536, 5));
}

TEST(DicomLabels, AnOwnedLabelIsAddedAsACopyWithAFontOfItsOwn) {
    const Value label = Create("DicomLabel");
    EXPECT_GT(label.Get("FontSize").Long(), 0);
    label.Put("FontName", "Liberation Mono");
    label.Get("Font").Put("Size", 9.75);
    label.Put("Tag", "mine");
    label.Put("TagObject", Create("DicomGlobal"));
    label.Call("AddPoint", 7, 8);
    const Value labels = Create("DicomLabels");
    // The first call takes in the label itself. The second finds it already owned and adds a copy
    // at position 2.
    labels.Call("Add", label);
    labels.Call("Add", label);

    const Value copy = labels.Get("Item", 2);
    EXPECT_EQ(labels.Call("IndexOf", label).Long(), 1);
    EXPECT_EQ(copy.Get("FontName").Text(), "Liberation Mono");
    EXPECT_EQ(copy.Get("FontSize").Long(), 9);
    EXPECT_EQ(copy.Get("Tag").Text(), "mine");
    // The tagged object is shared between label and copy, unlike the font, whose size is changed
    // below for the copy alone.
    EXPECT_EQ(copy.Get("TagObject").Object(), label.Get("TagObject").Object());
    EXPECT_THAT(copy.Get("Points").Array<int>(), ElementsAre(7, 8));
    copy.Put("FontSize", 24);
    // A font gives the size that it has in whole screen pixels.
    EXPECT_NEAR(copy.Get("Font").Get("Size").Double(), 24, 1);
    EXPECT_EQ(label.Get("FontSize").Long(), 9);

    // Once removed, the label has no owner and is taken in itself again, behind the copy.
    labels.Call("Remove", 1);
    labels.Call("Add", label);
    EXPECT_EQ(labels.Call("IndexOf", label).Long(), 2);
    EXPECT_EQ(ErrorOf([&] { labels.Call("Add", labels); }), Error::InvalidObjectType);
}

TEST(DicomLabels, APositionOutsideTheCollectionChangesNothing) {
    const Value labels = Create("DicomLabels");
    for (const char* text : {"a", "b", "c"}) {
        labels.Call("AddNew").Put("Text", text);
    }
    // Turns abc into bca, so positions 1 to 3 are valid and 0 and 4 lie just outside.
    labels.Call("Move", 1, 3);
    for (const long position : {0, 4}) {
        EXPECT_EQ(ErrorOf([&] { labels.Call("Move", 1, position); }), Error::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { labels.Call("Move", position, 1); }), Error::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { labels.Call("Remove", position); }), Error::SubscriptOutOfRange);
    }
    EXPECT_EQ(Texts(labels), "bca");
}

TEST(DicomLabels, ALabelThatOutlivesItsImageOrCollectionIsTiedToNothing) {
    Value image = Create("DicomImage");
    Value labels = image.Get("Labels");
    const Value cleared = AddTied(labels);
    labels.Call("Clear");
    const Value label = AddTied(labels);
    EXPECT_EQ(MeasuringError(cleared), Error::LabelNotTiedToImage);
    EXPECT_EQ(MeasuringError(label), NoError);
    // Releases the image while the collection is still held, and the collection goes after it, so
    // the label outlives them one at a time.
    image = {};
    EXPECT_EQ(MeasuringError(label), Error::LabelNotTiedToImage);
    labels = {};
    EXPECT_EQ(MeasuringError(label), Error::LabelNotTiedToImage);

    image = Create("DicomImage");
    // ImageTied is still set from before, so joining another image's labels is enough to tie the
    // label again.
    image.Get("Labels").Call("Add", label);
    EXPECT_EQ(MeasuringError(label), NoError);
}

TEST(DicomLabels, ACopyOfAnImageHasLabelsOfItsOwn) {
    Value image = Create("DicomImage");
    AddTied(image.Get("Labels")).Put("Text", "a");
    const Value images = Create("DicomImages");
    images.Call("Add", image);
    // Changes the original after the copy was made, so a shared label would show b below.
    image.Get("Labels").Get("Item", 1).Put("Text", "b");
    image = {};
    const Value copies = images.Get("Item", 1).Get("Labels");
    EXPECT_EQ(Texts(copies), "a");
    EXPECT_EQ(MeasuringError(copies.Get("Item", 1)), NoError);
}

}  // namespace
}  // namespace halvane::test
