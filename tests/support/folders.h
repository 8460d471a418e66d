#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace halvane::test {

// Holds the test programs, Halvane.ocx and the test DLLs.
std::filesystem::path BuildFolder();

// The root of the checkout.
std::filesystem::path SourceFolder();

// The name that Windows code has for an absolute Linux path.
std::filesystem::path FromUnixPath(std::string_view path);

// One of pydicom's sample files, from its test_files or charset_files. Throws if there is none of that name.
std::filesystem::path SampleFile(std::string_view name);

// Where a test keeps a picture to be looked at, as <name>.bmp: in the folder that HALVANE_PICTURES names, and nowhere
// when it names none.
std::optional<std::filesystem::path> PictureToLookAt(std::string_view name);

}  // namespace halvane::test
