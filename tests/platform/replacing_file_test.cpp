#include "platform/replacing_file.h"

#include <gmock/gmock.h>

#include "codec/bytes.h"
#include "platform/mapped_file.h"
#include "platform/system_error.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

class ReplacingFileTest : public testing::Test {
protected:
    void Save(std::string_view text) {
        ReplacingFile file(target);
        file.Contents().Write(TextBytes(text));
        file.Commit();
    }

    std::vector<std::filesystem::path> Files() const {
        return {std::filesystem::directory_iterator(folder.Path()), {}};
    }

    TempFolder folder;
    std::filesystem::path target = folder / L"\u753B\u50CF.dcm";
};

TEST_F(ReplacingFileTest, OnlyCommitChangesTheFolder) {
    ReplacingFile(target).Contents().Write(TextBytes("abandoned"));
    EXPECT_THAT(Files(), ElementsAre());

    Save("the first");
    ReplacingFile(target).Contents().Write(TextBytes("abandoned"));
    EXPECT_EQ(ReadText(target), "the first");

    Save("second");
    EXPECT_EQ(ReadText(target), "second");
    EXPECT_THAT(Files(), ElementsAre(target));
}

TEST_F(ReplacingFileTest, AMappingOfTheTargetGoesOnShowingTheOldBytes) {
    Save("old bytes");
    {
        const MappedFile mapping(File::OpenForReading(target));
        const MappedView view = mapping.Map(0, 3);
        Save("new");
        Save("newer");
        EXPECT_EQ(AsText(view.Bytes()), "old");
        EXPECT_EQ(AsText(mapping.Map(4, 5).Bytes()), "bytes");
        EXPECT_EQ(ReadText(target), "newer");
    }
    EXPECT_THAT(Files(), ElementsAre(target));
}

TEST_F(ReplacingFileTest, WhatCouldNotBeOverwrittenIsRefusedAtOnce) {
    for (const std::filesystem::path& name : {folder.Path(), folder / "absent/a", folder / "a?b", {}}) {
        EXPECT_THROW(ReplacingFile{name}, SystemError) << name;
    }
    const File inUse = File::Create(target, File::Sharing::Read);
    EXPECT_THROW(ReplacingFile{target}, SystemError);
    EXPECT_THAT(Files(), ElementsAre(target));
}

TEST_F(ReplacingFileTest, AFailedCommitLeavesTheOldFileAlone) {
    {
        ReplacingFile file(target);
        file.Contents().Write(TextBytes("ours"));
        File inUse = File::Create(target, File::Sharing::Read);
        inUse.Write(TextBytes("theirs"));
        EXPECT_THROW(file.Commit(), SystemError);
    }
    EXPECT_EQ(ReadText(target), "theirs");
    EXPECT_THAT(Files(), ElementsAre(target));
}

}  // namespace
}  // namespace halvane::test
