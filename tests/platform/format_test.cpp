#include "platform/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace halvane::test {
namespace {

void ExpectAsPrintf(std::initializer_list<const char*> formats, const auto& values) {
    for (const char* format : formats) {
        for (const auto value : values) {
            char expected[400];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(Format(format, value), expected) << format;
        }
    }
}

TEST(Format, AgreesWithPrintf) {
    ExpectAsPrintf({"%i", "%d%%", "%u", "%x", "%04X", "0x%08x", "%lX", "[%5i]", "[%-5i]", "%05i", "%.3i", "%6.4X"},
                   std::array{0, 7, -42, 0xABCDE, std::numeric_limits<int>::min()});
    ExpectAsPrintf({"%f", "%.0f", "%8.2f", "%08.2f", "%e", "%g", "%.10g"}, std::array{0.0, -1.5, 1e-5, 123456789.125});
    ExpectAsPrintf({"%s", "[%6s]", "[%-6s]", "%.2s"}, std::array{"", "abc", "longer than six"});
    ExpectAsPrintf({"%c"}, std::array{'A'});
}

TEST(Format, KeepsAllBitsOfA64BitAddress) {
    EXPECT_EQ(Format("%08x", std::uint64_t{0x1'4000'1000}), "140001000");
}

TEST(Format, SurvivesAFormatThatDoesNotFitItsArguments) {
    EXPECT_EQ(Format("%s and %i", 5, "text"), "5 and text");
    EXPECT_EQ(Format("%i, %s, %n", 1), "1, %s, %n");
    EXPECT_EQ(Format("%s", "100%s", "spare"), "100%s");
    EXPECT_EQ(Format("ends in %"), "ends in %");
    EXPECT_EQ(Format("%.255f", std::numeric_limits<double>::lowest()).size(), 1U + 309 + 1 + 255);
}

}  // namespace
}  // namespace halvane::test
