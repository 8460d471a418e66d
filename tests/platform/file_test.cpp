#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "codec/bytes.h"
#include "platform/system_error.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

TEST(File, CarriesALargeBlockWholeAndReadsShortOnlyAtTheEnd) {
    const TempFolder folder;
    const std::wstring name = folder / L"\u753B\u50CF.dcm";
    std::vector<std::uint8_t> bytes(17'000'000);
    bytes.back() = 7;
    File::Create(name, File::Sharing::None).Write(bytes);

    File file = File::OpenForReading(name);
    EXPECT_EQ(file.Size(), bytes.size());
    file.Seek(2);
    std::vector<std::uint8_t> read(bytes.size());
    ASSERT_EQ(file.Read(read), bytes.size() - 2);
    EXPECT_EQ(read[bytes.size() - 3], 7);

    file.Seek(0x100000001);
    EXPECT_EQ(file.Read(read), 0U);
}

TEST(File, AReaderHindersNobodyButAWriterMay) {
    const TempFolder folder;
    const std::wstring name = folder / "a";
    EXPECT_THROW(File::OpenForReading(name), SystemError);
    WriteText(name, "old");

    File reader = File::OpenForReading(name);
    const File writer = File::Create(name, File::Sharing::Read);
    EXPECT_EQ(reader.Size(), 0U);
    EXPECT_THROW(File::Create(name, File::Sharing::Read), SystemError);
    EXPECT_THROW(reader.Write(std::vector<std::uint8_t>(1)), SystemError);
}

TEST(File, ANewFileTakesOnlyAFreeNameAndStaysOpen) {
    const TempFolder folder;
    const std::wstring taken = folder / "taken";
    const std::wstring free = folder / L"\u753B\u50CF.dcm";
    WriteText(taken, "theirs");

    File file = File::CreateNew(folder / "new");
    file.Write(TextBytes("our"));
    EXPECT_FALSE(file.TryRename(taken));
    ASSERT_TRUE(file.TryRename(free));
    file.Write(TextBytes("s"));
    EXPECT_EQ(file.Size(), 4U);
    EXPECT_EQ(ReadText(taken), "theirs");
    EXPECT_TRUE(std::filesystem::exists(free));
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
}

}  // namespace
}  // namespace halvane::test
