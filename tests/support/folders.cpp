#include "support/folders.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace halvane::test {

std::filesystem::path BuildFolder() {
    std::wstring program(UNICODE_STRING_MAX_CHARS, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    return std::filesystem::path(program).parent_path();
}

std::filesystem::path SourceFolder() {
    return BuildFolder().parent_path().parent_path();
}

std::filesystem::path FromUnixPath(std::string_view path) {
    return std::filesystem::path(u8"Z:" + std::u8string(path.begin(), path.end())).make_preferred();
}

std::optional<std::filesystem::path> PictureToLookAt(std::string_view name) {
    const char* folder = std::getenv("HALVANE_PICTURES");
    if (!folder) {
        return std::nullopt;
    }
    return std::filesystem::path(folder) / (std::string(name) + ".bmp");
}

std::filesystem::path SampleFile(std::string_view name) {
    const auto data = FromUnixPath("/usr/lib/python3/dist-packages/pydicom/data");
    for (const char* folder : {"test_files", "charset_files"}) {
        auto path = data / folder / name;
        if (std::filesystem::exists(path)) {
            return path.make_preferred();
        }
    }
    throw std::runtime_error("There is no sample file " + std::string(name));
}

}  // namespace halvane::test
