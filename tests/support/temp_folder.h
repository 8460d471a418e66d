#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::test {

// A new, empty folder that Linux programs can reach too. It is removed with all that it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return (path_ / name).make_preferred(); }

    /// A new folder in this one, whose full path has `length` characters.
    std::filesystem::path FolderOfLength(std::size_t length) const;

private:
    std::filesystem::path path_;
};

// The files in a folder, whose path may be of any length, unlike the ones that std::filesystem lists here.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder);

// These throw when the file cannot be opened, and leave line ends as they are.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);

}  // namespace halvane::test
