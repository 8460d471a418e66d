// Usage: module_fuzzer <target> <seconds> <seed>   feeds the built module damaged inputs
//        module_fuzzer <target> <file>...          feeds it the given ones

#include <chrono>
#include <cstdio>
#include <map>

#include "findings.h"
#include "platform/scope_exit.h"
#include "platform/system_error.h"
#include "support/host.h"
#include "support/temp_folder.h"
#include "target.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

// Holds functions rather than targets, so that a target is constructed only when chosen, and not
// before Main has initialised OLE.
const std::map<std::string_view, std::unique_ptr<Target> (*)()> Targets{
    {"files", &MakeFileTarget},     {"states", &MakeStateTarget},     {"directories", &MakeDirectoryTarget},
    {"bitmaps", &MakeBitmapTarget}, {"requests", &MakeRequestTarget}, {"responses", &MakeResponseTarget},
};

/// The input is on disk before the module sees it, so that it outlasts any kind of crash.
bool RunRound(Target& target, const fs::path& input, const Bytes& bytes) {
    // The clock restarts first, so writing the input counts towards the round.
    BeginRound();
    WriteBytes(input, bytes);
    return target.Run(input);
}

void Fuzz(Target& target, const fs::path& input, std::chrono::seconds duration, std::uint32_t seed) {
    // Seeds are made before the watch begins, so that slow outside programs are not taken for a
    // hang.
    Mutator mutator(target.Seeds(), seed);
    WatchForFindings(input);
    long rounds = 0;
    long accepted = 0;
    // The time is checked between rounds, so the last round may run past the end.
    for (const auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end;) {
        accepted += RunRound(target, input, mutator.Next());
        ++rounds;
    }
    std::printf("%ld inputs from seed %u, %ld accepted, no finding\n", rounds, seed, accepted);
}

void Replay(Target& target, const fs::path& input, std::span<const std::string> files) {
    WatchForFindings(input);
    for (const std::string& file : files) {
        std::printf("%s\n", file.c_str());
        // Each file is copied to `input` and run from there, so the given file itself is not what
        // the target opens.
        RunRound(target, input, ReadBytes(file));
    }
}

int Main(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || !Targets.contains(arguments[0])) {
        throw std::runtime_error("usage: module_fuzzer <target> (<seconds> <seed> | <file>...)");
    }
    Check(OleInitialize(nullptr));
    // Declared before the target, this runs after the target's destructor, which may still have
    // objects of the module to release.
    const ScopeExit uninitialise(&OleUninitialize);
    const std::unique_ptr<Target> target = Targets.at(arguments[0])();

    // A positive number here selects fuzzing, and anything else is taken as the first file to
    // replay.
    const int seconds = LeadingInteger(arguments[1]);
    const fs::path input = arguments[0] + (seconds > 0 ? ".input" : ".replayed");
    if (seconds > 0) {
        // The seed is the last argument. If it is left out, that is the duration again: `files 60`
        // runs for 60 seconds from seed 60.
        Fuzz(*target, input, std::chrono::seconds(seconds), LeadingInteger(arguments.back()));
    } else {
        Replay(*target, input, std::span(arguments).subspan(1));
    }
    fs::remove(input);
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace halvane::test

int main(int argc, char** argv) {
    try {
        return halvane::test::Main({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return EXIT_FAILURE;
    }
}
