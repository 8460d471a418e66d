#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include "codec/bytes.h"
#include "platform/system_error.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

TEST(MappedFile, MapsAnyRangeWithinTheFileAndNoOther) {
    const TempFolder folder;
    WriteText(folder / "file", std::string(70001, '.') + "the end");

    const MappedView outlivesTheMapping = MappedFile(File::OpenForReading(folder / "file")).Map(70001, 7);
    EXPECT_EQ(AsText(outlivesTheMapping.Bytes()), "the end");

    const MappedFile file(File::OpenForReading(folder / "file"));
    EXPECT_TRUE(file.Map(70008, 0).Bytes().empty());
    EXPECT_THROW(file.Map(70001, 8), SystemError);
    EXPECT_THROW(file.Map(2, UINT64_MAX), SystemError);
}

}  // namespace
}  // namespace halvane::test
