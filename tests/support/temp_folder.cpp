#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/win32.h"
#include "support/folders.h"

namespace halvane::test {
namespace {

// scripts/wine-run removes its own folder afterwards, and with it whatever a crashed test left behind.
std::filesystem::path ParentFolder() {
    const char* runFolder = std::getenv("HALVANE_RUN");
    return FromUnixPath(runFolder ? runFolder : "/tmp");
}

}  // namespace

TempFolder::TempFolder() {
    std::random_device random;
    do {
        path_ = ParentFolder() / ("test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::FolderOfLength(std::size_t length) const {
    constexpr std::size_t LongestName = 100;
    std::wstring folder = path_.wstring();
    while (folder.size() < length) {
        // Each name has a separator before it, and none is left empty.
        const std::size_t rest = length - folder.size() - 1;
        const std::size_t nameLength = rest <= LongestName ? rest : std::min(LongestName, rest - 2);
        folder += L'\\' + std::wstring(nameLength, static_cast<wchar_t>(L'a' + folder.size() % 26));
        std::filesystem::create_directory(folder);
    }
    return folder;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((L"\\\\?\\" + (folder / "*").wstring()).c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(folder / found.cFileName);
        }
    }
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    return files;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        throw std::runtime_error("Cannot read " + path.string());
    }
    std::string text(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0).read(text.data(), std::ssize(text));
    return text;
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    if (!file.write(text.data(), std::ssize(text)).flush()) {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

}  // namespace halvane::test
