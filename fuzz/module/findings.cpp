/*
 * Watches the process for signs that the module went wrong, and ends it with a report at the first
 * one. Faults arrive through an exception handler, aborts through a signal, and hangs or growing
 * memory through a thread that polls. Attempt adds the errors that the module returned but that
 * point to a fault inside. All of them end in Report, which relies on WatchForFindings having
 * stored the input's name, and BeginRound must be called for each round to restart the clock.
 */
#include "findings.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include "frame/error.h"
#include "support/host.h"

#include <psapi.h>

namespace halvane::test {
namespace {

using namespace std::chrono_literals;

constexpr auto LongestRound = 30s;
constexpr int DeepestStack = 24;
/// The guarded heap watches single blocks. This is for the rest: arrays, bitmaps and many small blocks.
constexpr std::size_t MostMemory = std::size_t{1} << 30;

std::filesystem::path inputFile;
std::atomic<std::chrono::steady_clock::time_point> roundStart;

/// As offsets into the module, for `addr2line -j .text`.
void PrintStack(CONTEXT context) {
    // A module handle is the address at which the module is loaded, so its headers can be read
    // from there. With the module at 0x180000000 and code from 0x1000, an address of 0x180001234
    // is printed as 0x234.
    const auto module = reinterpret_cast<DWORD64>(BuiltModule());
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(module + reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
    DWORD64 base = 0;
    for (int depth = 0; depth < DeepestStack; ++depth) {
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (base == module) {
            std::printf("  in the module at 0x%llx\n", context.Rip - module - headers->OptionalHeader.BaseOfCode);
        }
        // Without a function entry there is nothing to unwind by, so the walk ends here, after the
        // address itself has been printed.
        if (!function) {
            return;
        }
        void* handlerData = nullptr;
        DWORD64 frame = 0;
        // This turns `context` into that of the caller, whose address the next pass looks up. The
        // parameter is a copy, so the original context stays as it was.
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &frame, nullptr);
    }
}

void Report(std::string_view finding, const CONTEXT* context = nullptr) {
    std::printf("FINDING: %.*s\nThe input is in %ls\n", static_cast<int>(finding.size()), finding.data(),
                inputFile.c_str());
    if (context) {
        PrintStack(*context);
    }
    // TerminateProcess does not flush the C streams, so the report could be lost without this. It
    // also runs no destructors or other cleanup, which leaves the input file in place.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
}

// A vectored handler runs before the handlers on the stack, so a fault is reported even if the
// module would have caught it. Other codes, C++ exceptions among them, are passed on.
LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    switch (exception->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            Report("a check failed", exception->ContextRecord);
            break;
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_STACK_OVERFLOW:
            Report("a processor fault", exception->ContextRecord);
            break;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
    CONTEXT context;
    RtlCaptureContext(&context);
    Report("an abort", &context);
}

void WatchThread(DWORD id) {
    const HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, id);
    PROCESS_MEMORY_COUNTERS memory{};
    // The state is polled about ten times a second, so a hang shows shortly after its 30 seconds.
    // The counters start at zero, which lets the first test pass on memory.
    while (std::chrono::steady_clock::now() - roundStart.load() < LongestRound && memory.WorkingSetSize < MostMemory) {
        std::this_thread::sleep_for(100ms);
        GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    }
    CONTEXT context{.ContextFlags = CONTEXT_FULL};
    // The context of a running thread cannot be relied on, so the thread is stopped first. It
    // stays stopped, as Report ends the process.
    SuspendThread(thread);
    GetThreadContext(thread, &context);
    Report(memory.WorkingSetSize < MostMemory ? "a hang" : "too much memory", &context);
}

bool ShowsAFault(const HostError& error) {
    const auto number = static_cast<Error>(error.code - FirstErrorCode);
    return number == Error::ProcessorFault || number == Error::PixelDataAccess || error.result == E_OUTOFMEMORY ||
           error.description.find("Out of memory") != std::string::npos;
}

}  // namespace

void WatchForFindings(const std::filesystem::path& input) {
    inputFile = input;
    _putenv("HALVANE_ALLOCATION_LIMIT_MB=64");
    AddVectoredExceptionHandler(TRUE, &OnException);
    std::signal(SIGABRT, &OnAbort);
    // The clock has to start before the thread does, which would otherwise measure the round from
    // the clock's epoch. The thread id is taken here, so rounds must run on the thread that calls
    // this function.
    BeginRound();
    std::thread(&WatchThread, GetCurrentThreadId()).detach();
}

void BeginRound() {
    roundStart = std::chrono::steady_clock::now();
}

// Catches HostError alone; other exceptions pass through. In nested calls the inner one absorbs a
// refusal, and the outer one still returns true.
bool Attempt(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const HostError& error) {
        if (ShowsAFault(error)) {
            Report(error.what());
        }
        return false;
    }
}

}  // namespace halvane::test
