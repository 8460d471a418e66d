/*
 * Tests the conversion of DICOM dates and times to variant dates and back, and the comparison of
 * date-times as instants. In both directions text that can't be understood comes through
 * unchanged, so the tables pair accepted forms with near misses. DateTimeInstant is stricter and
 * gives no value for such text. It also applies UTC offsets, which the conversion to a variant
 * date drops.
 */
#include "data/date_time.h"

#include <gtest/gtest.h>

#include "support/host.h"

namespace halvane::test {
namespace {

// A variant date counts days from 30 December 1899, with the time of day as the fraction.
constexpr double July4th1998 = 35980;

// Gives the time as a fraction of a day: 14:30 is 52200 of 86400 seconds, about 0.604.
constexpr double Time(int hour, int minute, int second = 0) {
    return (hour * 3600 + minute * 60 + second) / 86400.0;
}

TEST(DateTime, ValidTextBecomesADate) {
    // The fraction of a second and the offset are dropped, so 14:30:15.25 at -0500 stays 14:30:15
    // local time. 28 December 1899 is day -2, and in a negative variant date the time counts away
    // from zero, so 6 o'clock gives -2.25 and not -1.75.
    const struct {
        VR vr;
        const char* text;
        double days;
    } cases[] = {
        {VR::DA, "19980704", July4th1998},        {VR::DA, "1998.07.04", July4th1998},
        {VR::DT, "19980704", July4th1998},        {VR::DT, "19980704143015.25-0500", July4th1998 + Time(14, 30, 15)},
        {VR::DT, "19980704+0100", July4th1998},   {VR::DT, "1899122806", -2.25},
        {VR::TM, "1430", Time(14, 30)},           {VR::TM, "14:30", Time(14, 30)},
        {VR::TM, "14:30:15.5", Time(14, 30, 15)},
    };
    for (const auto& [vr, text, days] : cases) {
        const Variant value = DicomDateToVariant(text, vr);
        // Stops the test on another type, because `date` may be read from the variant only when it
        // holds a date.
        ASSERT_EQ(value.Type(), VT_DATE) << text;
        EXPECT_DOUBLE_EQ(value.date, days) << text;
    }
}

TEST(DateTime, AnyOtherTextStaysAsItIs) {
    // Among the near misses are mixed separators, 29 February 1900, which was no leap year, a year
    // without month and day, a range, hour 24 and two values in one text. They must come back as
    // they were, so nothing of the original is lost.
    const std::pair<VR, const char*> cases[] = {
        {VR::DA, "1998-07/04"}, {VR::DA, "1998/07-04"}, {VR::DA, "00000000"},  {VR::DA, "19000229"},
        {VR::DA, "00990101"},   {VR::DT, "1998"},       {VR::TM, "0800-1200"}, {VR::TM, "240000"},
        {VR::TM, "noon"},       {VR::TM, "14:3015"},    {VR::TM, "14305:"},    {VR::TM, "101010\\111111"}};
    for (const auto& [vr, text] : cases) {
        const Variant value = DicomDateToVariant(text, vr);
        EXPECT_EQ(value.Type(), VT_BSTR) << text;
        EXPECT_EQ(value.As<std::string>(), text);
    }
}

TEST(DateTime, ADateIsFormattedAndDicomTextPassesThrough) {
    const Date afternoon{July4th1998 + Time(14, 30, 15)};
    EXPECT_EQ(VariantToDateString(afternoon, VR::DA), "19980704");
    EXPECT_EQ(VariantToDateString(afternoon, VR::TM), "143015");
    EXPECT_EQ(VariantToDateString(afternoon, VR::DT), "19980704143015");
    EXPECT_EQ(VariantToDateString("1998-07-04", VR::DA), "19980704");
    EXPECT_EQ(VariantToDateString("14:30", VR::TM), "143000");
    // The number is read by its digits as a date and not as a count of days.
    EXPECT_EQ(VariantToDateString(20051118, VR::DA), "20051118");
    EXPECT_EQ(VariantToDateString(Variant(), VR::DA), "");

    // These are already in DICOM form, including ranges and reduced precision. They must not be
    // completed: "2005" keeps its four digits, and "1430" gets no seconds, unlike "14:30" above.
    const std::pair<VR, const char*> unchanged[] = {
        {VR::DA, "20051118"}, {VR::DA, "20050101-"}, {VR::DT, "20051118120000.5+0100"}, {VR::DT, "2005"},
        {VR::TM, "1430"},     {VR::TM, "10-12"},     {VR::TM, "000001.000010"}};
    for (const auto& [vr, text] : unchanged) {
        EXPECT_EQ(VariantToDateString(text, vr), text);
    }
}

TEST(DateTime, TextWithTwoSeparatorsForOneValueIsNoDateToBeWritten) {
    // Within the date, or within the time, the two separators must be the same, or the text is not
    // taken for a date. A DT with one consistent half, such as "1998-07-04 10.00:30", is still
    // refused as a whole.
    const std::pair<VR, const char*> unchanged[] = {{VR::DA, "1998-07/04"},
                                                    {VR::DA, "1998/07-04"},
                                                    {VR::DA, "1998-7/4"},
                                                    {VR::DA, "1998,07/04"},
                                                    {VR::DA, "1998 07-04"},
                                                    {VR::DA, "1998-07 04"},
                                                    {VR::DT, "1998-07/04 10:00"},
                                                    {VR::DT, "1998-07-04 10.00:30"},
                                                    {VR::DT, "1998-07-04 10:00.30"},
                                                    {VR::TM, "14.30:15"},
                                                    {VR::TM, "14:30.15"}};
    for (const auto& [vr, text] : unchanged) {
        EXPECT_EQ(VariantToDateString(text, vr), text);
    }

    // Blanks around a separator don't count as a second one, the date and the time may use
    // different separators, and the time may come first.
    const std::tuple<VR, const char*, const char*> read[] = {
        {VR::DA, "1998/07/04", "19980704"},
        {VR::DA, "1998 - 07 - 04", "19980704"},
        {VR::DT, "1998/07/04 14:30:15", "19980704143015"},
        {VR::DT, "1998-07-04, 14:30", "19980704143000"},
        {VR::DT, "14:30 1998-07-04", "19980704143000"},
        {VR::TM, "14.30.15", "143015"},
    };
    for (const auto& [vr, text, written] : read) {
        EXPECT_EQ(VariantToDateString(text, vr), written) << text;
    }
}

TEST(DateTime, DateTimesAreOrderedInTimeWhateverTheirPrecisionAndOffset) {
    // Each is earlier than the next.
    const char* const ordered[] = {
        "2001",
        "20010213",
        "20010213184746+0100",  // 17:47:46 in UTC
        "20010213180000",
        "20010213184746+0000",
        "20010213184746.000001",
        "20010213184746.5",
        "20010213184746.500001",
        "20010214044747+1000",  // 18:47:47 in UTC
        "20010213124748-0600",
    };
    // Comparing neighbours is enough, since the order carries over from one pair to the next.
    for (std::size_t index = 0; index + 1 < std::size(ordered); ++index) {
        const auto earlier = DateTimeInstant(ordered[index]);
        const auto later = DateTimeInstant(ordered[index + 1]);
        // Both must hold a value before they are dereferenced below, so a failure ends the test
        // here.
        ASSERT_TRUE(earlier && later) << ordered[index];
        EXPECT_LT(*earlier, *later) << ordered[index] << " and " << ordered[index + 1];
    }
    EXPECT_EQ(DateTimeInstant("2001021318"), DateTimeInstant("20010213180000.000000"));
    // Refuses years and months with digits missing, dates that don't exist, hour 24, a point
    // without digits, more than six digits of fraction, a fraction without minutes and seconds,
    // separators, and an offset without its minutes.
    for (const char* other : {"", "200", "20010", "20011301", "20010230", "20010213246000", "20010213184746.",
                              "20010213184746.1234567", "2001021318.5", "2001-02-13", "20010213184746+01"}) {
        EXPECT_FALSE(DateTimeInstant(other)) << other;
    }
}

TEST(DateTime, AValueWithoutAnOffsetTakesThatOfItsDataSet) {
    // The offset is subtracted to get UTC: 18:47:46 at +0100 is 17:47:46, and at -0130 it is
    // 20:17:46.
    EXPECT_EQ(DateTimeInstant("20010213184746", "+0100"), DateTimeInstant("20010213174746+0000"));
    EXPECT_EQ(DateTimeInstant("20010213184746.5", "-0130"), DateTimeInstant("20010213201746.5"));
    // The offset applies to the completed value, so the start of 2001 at +0100 falls at 23:00 on
    // the last day of 2000.
    EXPECT_EQ(DateTimeInstant("2001", "+0100"), DateTimeInstant("20001231230000"));
    // An offset in the value itself wins over the default: 18:47:46 at +0200 is 16:47:46, and
    // +0100 is ignored.
    EXPECT_EQ(DateTimeInstant("20010213184746+0200", "+0100"), DateTimeInstant("20010213164746"));
    // A default offset that is malformed or out of range counts as none, so the value is still
    // read. Inside the value, as the test above shows, an incomplete offset makes the whole text
    // invalid.
    for (const char* other : {"", "+01", "0100", "+1500", "+01000", "+01:00"}) {
        EXPECT_EQ(DateTimeInstant("20010213184746", other), DateTimeInstant("20010213184746")) << other;
    }
}

}  // namespace
}  // namespace halvane::test
