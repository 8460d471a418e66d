// Writes reference.md and errors.md in the current folder. It is linked with the module's resources, and reads those.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "pages.h"
#include "platform/system_error.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

void WritePage(const char* name, auto write) {
    std::ofstream page;
    page.exceptions(std::ios::failbit | std::ios::badbit);
    page.open(name, std::ios::binary);
    write(page);
    page.close();
}

void WritePages() {
    CInterfacePtr<ITypeLib> library;
    Check(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Receive()));
    WritePage("reference.md", [&](std::ostream& page) { WriteReferencePage(page, ReadTypes(*library)); });
    WritePage("errors.md", &WriteErrorPage);
}

}  // namespace
}  // namespace halvane

int main() {
    try {
        halvane::WritePages();
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reference_writer: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
