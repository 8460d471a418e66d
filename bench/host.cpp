// The work that scripts/bench times, done as any host would do it.
//
//     bench_host convert <source> <target> <syntax> <rounds>   prints the seconds and the memory of each round
//     bench_host send <port> <folder>                          prints the seconds
//     bench_host receive <port> <folder>                       stores what comes until it is killed

#include "automation.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "events.h"

using namespace automation;
using namespace std::chrono_literals;

namespace {

constexpr bool IsPart10 = true;
constexpr wchar_t Loopback[] = L"127.0.0.1";

// The clock is steady, so a change of the system time during the work cannot distort the result.
double Seconds(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Mapped files are not counted.
std::size_t PrivateMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

/// By sampling, because Wine keeps no peak of this figure.
std::size_t MemoryTakenBy(const auto& work) {
    // The baseline comes first, so the result is growth alone: with 50 MB before and samples of
    // 48, 90 and 70, it is 40. Since `most` starts at the baseline, the difference cannot wrap
    // below zero.
    const std::size_t before = PrivateMemory();
    std::promise<void> done;
    // std::launch::async is needed: a deferred task would run only in get(), when the work is
    // over.
    auto peak = std::async(std::launch::async, [before, end = done.get_future()] {
        std::size_t most = before;
        // The wait is also the pause between samples. It stops timing out once the promise is set,
        // so set_value() has to come before get(), which would otherwise wait for ever.
        while (end.wait_for(1ms) == std::future_status::timeout) {
            most = std::max(most, PrivateMemory());
        }
        return most;
    });
    work();
    done.set_value();
    return peak.get() - before;
}

void Convert(const wchar_t* source, const wchar_t* target, const wchar_t* syntax, int rounds) {
    const Value dataSets = Create(L"HalvaneVesk.DicomDataSets");
    const auto convert = [&] { dataSets.Call(L"ReadFile", source).Call(L"WriteFile", target, IsPart10, syntax); };

    // Memory is measured in a conversion of its own, so the sampling thread does not disturb the
    // timed ones. Three rounds thus mean four conversions, and three lines with the same memory
    // figure.
    const std::size_t memory = MemoryTakenBy(convert);
    for (int round = 0; round < rounds; ++round) {
        // Tidying up after the previous conversion stays outside the timing. The first round has
        // the output of the memory run to remove.
        dataSets.Call(L"Clear");
        std::filesystem::remove(target);
        Print(std::to_wstring(Seconds(convert)) + L" " + std::to_wstring(memory));
    }
}

void Send(long port, const std::filesystem::path& folder) {
    const Value connection = Create(L"HalvaneVesk.DicomConnection");
    Print(std::to_wstring(Seconds([&] {
        connection.Call(L"SetDestination", Loopback, port, L"BENCH", L"ANY-SCP");
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            connection.Call(L"SendImages", file.path().wstring());
        }
        connection.Call(L"Close");
    })));
}

void Receive(long port, const std::filesystem::path& folder) {
    constexpr DISPID ImageReceived = 3;

    const Value server = Create(L"HalvaneVesk.DicomServer");
    Events events(server);
    long count = 0;
    // Set before listening starts, so that the first image already finds its handler. The files
    // are named 1, 2, 3 and so on.
    events.On(ImageReceived, [&](const std::vector<Value>& arguments) {
        const Value& image = arguments[0];
        image.Call(L"WriteFile", (folder / std::to_wstring(++count)).wstring(), IsPart10, image.Get(L"ReceivedSyntax"));
    });
    if (!server.Call(L"ListenSpecific", port, Loopback).Number()) {
        throw Error{E_FAIL, L"The port is not free"};
    }
    for (;;) {
        // A handler's exception comes out here and ends the loop, so one image that cannot be
        // written stops the receiver.
        events.WaitFor(ImageReceived);
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    return Run([=] {
        // The counts below include the program's name and the job: convert with its four arguments
        // makes 6.
        const std::wstring job = count > 1 ? arguments[1] : L"";
        if (job == L"convert" && count == 6) {
            Convert(arguments[2], arguments[3], arguments[4], std::stoi(arguments[5]));
        } else if (job == L"send" && count == 4) {
            Send(std::stol(arguments[2]), arguments[3]);
        } else if (job == L"receive" && count == 4) {
            Receive(std::stol(arguments[2]), arguments[3]);
        } else {
            throw Error{E_INVALIDARG, L"Run this through scripts/bench"};
        }
    });
}
