#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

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
