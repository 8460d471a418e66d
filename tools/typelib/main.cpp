// Writes the type library that the build puts into the module's resources.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "constants.h"
#include "library_writer.h"
#include "module/class_table.h"

namespace halvane {
namespace {

/// Hosts can name this class and its interface, but the module never makes such an object.
const ClassDescription& DirectShowFilter() {
    static const ClassDescription description{"DirectShowFilter", ClassNumber::DirectShowFilter, "Reserved", {}};
    return description;
}

constexpr ClassEntry ReservedClasses[] = {{.describe = &DirectShowFilter}};

void WriteTypeLibrary(SYSKIND system, const wchar_t* path) {
    LibraryWriter writer(system, path);
    writer.AddClasses(ClassTable());
    writer.AddClasses(ReservedClasses);
    writer.AddConstants("Constants", "UID Constants", UidConstants());
    writer.Save();
}

}  // namespace
}  // namespace halvane

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view system = argc == 3 ? argv[1] : L"";
    if (system != L"win64" && system != L"win32") {
        std::fputs("usage: typelib_writer win64|win32 <output.tlb>\n", stderr);
        return EXIT_FAILURE;
    }
    try {
        halvane::WriteTypeLibrary(system == L"win64" ? SYS_WIN64 : SYS_WIN32, argv[2]);
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "typelib_writer: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
