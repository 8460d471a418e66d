#include <gmock/gmock.h>

#include <cstdlib>
#include <iostream>

#include "module/application.h"
#include "platform/scope_exit.h"
#include "platform/system_error.h"

int main(int argc, char** argv) {
    try {
        testing::InitGoogleMock(&argc, argv);

        halvane::Check(OleInitialize(nullptr));
        const halvane::ScopeExit uninitialise(&OleUninitialize);

        // The copy of the module that is linked into this program; the built one starts itself.
        const halvane::ModuleLock running = halvane::Application().Start();
        return RUN_ALL_TESTS();
    } catch (const std::exception& error) {
        std::cerr << "The tests could not start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
