#include "data/stream.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "codec/bytes.h"
#include "data/file_store.h"
#include "data/stores.h"
#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

constexpr long DefaultBlockSize = 65536;

/// A medium of unknown length that gives a few bytes at a time.
class Trickle final : public CAssociationStore {
public:
    explicit Trickle(std::string_view data) : data_(data) {}

private:
    std::size_t ReadMedium(std::span<std::uint8_t> bytes) override {
        const std::size_t count =
            data_.copy(reinterpret_cast<char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 7));
        data_.remove_prefix(count);
        return count;
    }

    std::string_view data_;
};

std::string Noise(std::size_t size) {
    std::string noise(size, 0);
    std::ranges::generate(noise, std::mt19937());
    return noise;
}

void ExpectAnyMixOfReadsToGive(CAssociationBase& stream, std::string_view data) {
    std::mt19937 random;
    for (std::size_t at = 0; at < data.size();) {
        ASSERT_EQ(stream.BytesRead(), at);
        ASSERT_EQ(stream.MoreData(), data.size() - at > 4);
        const std::size_t ahead = random() % 50;
        ASSERT_EQ(AsText(stream.Peek(ahead)), data.substr(at, ahead));

        const std::string_view next = data.substr(at, random() % 60);
        std::vector<std::uint8_t> bytes(next.size());
        if (const unsigned way = random() % 3; way == 0) {
            stream.Skip(next.size());
        } else if (way == 1) {
            ASSERT_EQ(stream.ReadValue(next.size()), next);
        } else {
            stream.Read(bytes);
            ASSERT_EQ(AsText(bytes), next);
        }
        at += next.size();
    }
    EXPECT_FALSE(stream.MoreData());
    EXPECT_EQ(ErrorOf([&] { stream.Skip(2); }), Error::EndOfFile);
}

TEST(Stream, ReadsPeeksAndSkipsAgreeAcrossBufferBoundaries) {
    const std::string data = Noise(20000);
    const TempFolder folder;
    WriteText(folder / "data", data);
    for (const long blockSize : {0, 1, 16, 1000}) {
        SCOPED_TRACE(blockSize);
        const ScopedSetting setting("BlockSize", blockSize, DefaultBlockSize);
        File file = File::OpenForReading(folder / "data");
        CAssociationFile fromFile(file);
        CAssociationMemory fromMemory(TextBytes(data));
        Trickle trickle(data);
        ExpectAnyMixOfReadsToGive(fromFile, data);
        ExpectAnyMixOfReadsToGive(fromMemory, data);
        ExpectAnyMixOfReadsToGive(trickle, data);
    }
}

TEST(Stream, ALengthBeyondTheDataTakesNoMemory) {
    CAssociationMemory known(TextBytes("short"));
    Trickle unknown("short");
    EXPECT_EQ(ErrorOf([&] { known.ReadValue(SIZE_MAX / 4); }), Error::EndOfFile);
    EXPECT_EQ(ErrorOf([&] { unknown.ReadValue(SIZE_MAX / 4); }), Error::EndOfFile);
}

TEST(Stream, AFileMayLackItsLastByteButMemoryMayNot) {
    const TempFolder folder;
    WriteText(folder / "data", "1.2");
    File file = File::OpenForReading(folder / "data");
    CAssociationFile fromFile(file);
    EXPECT_EQ(ErrorOf([&] { fromFile.Require(5); }), Error::EndOfFile);
    EXPECT_EQ(fromFile.ReadValue(4), std::string("1.2\0", 4));
    EXPECT_EQ(ErrorOf([&] { fromFile.ReadValue(1); }), Error::EndOfFile);

    CAssociationMemory fromMemory(TextBytes("1.2"));
    EXPECT_EQ(ErrorOf([&] { fromMemory.ReadValue(4); }), Error::EndOfFile);
}

TEST(Stream, SmallAndLargeWritesStayInOrderAndCanBePatched) {
    const ScopedSetting setting("BlockSize", 8, DefaultBlockSize);
    const auto write = [](CAssociationBase& stream) {
        for (const char* text : {"ab", "", "longer than a block", "12345", "67890"}) {
            stream.Write(TextBytes(text));
        }
        stream.Patch(1, TextBytes("BL"));
        stream.Write(TextBytes("xy"));
        stream.Patch(30, TextBytes("_X"));
        stream.Write(TextBytes("z"));
        EXPECT_EQ(ErrorOf([&] { stream.Patch(33, TextBytes("zz")); }), Error::IncorrectSeek);
        stream.Flush();
        EXPECT_EQ(stream.BytesWritten(), 34U);
    };
    const std::string_view expected = "aBLonger than a block123456789_Xyz";

    const TempFolder folder;
    File file = File::Create(folder / "data", File::Sharing::Read);
    std::vector<std::uint8_t> block(expected.size());
    CAssociationFile toFile(file);
    CAssociationBlock toBlock(block);
    CAssociationVector toVector;
    CAssociationDummyStore counter;
    write(toFile);
    write(toBlock);
    write(toVector);
    write(counter);
    EXPECT_EQ(ReadText(folder / "data"), expected);
    EXPECT_EQ(AsText(block), expected);
    EXPECT_EQ(AsText(toVector.Bytes()), expected);
}

}  // namespace
}  // namespace halvane::test
