/*
 * Checks the apartment a worker thread's body runs in, what happens when the body fails, and
 * whether the thread object may be destroyed from inside. Results travel through variables
 * captured by reference, so the tests join the thread, or wait for an event, before reading them.
 */
#include "frame/worker_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "frame/error.h"
#include "platform/scope_exit.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

// Manual reset and initially unset: once set it stays set, so it does not matter whether the wait
// or the signal comes first.
KernelHandle MakeEvent() {
    return KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

TEST(WorkerThread, RunsItsBodyInASingleThreadedApartment) {
    DWORD id = 0;
    HRESULT otherApartment = S_OK;
    const WorkerThread thread([&] {
        id = thread.IsCurrent() ? GetCurrentThreadId() : 0;
        // COM refuses to change a thread's apartment, so RPC_E_CHANGED_MODE shows that the body
        // was already in a single-threaded one.
        otherApartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    });
    thread.Join();
    EXPECT_EQ(id, thread.Id());
    EXPECT_EQ(otherApartment, RPC_E_CHANGED_MODE);
}

TEST(WorkerThread, RunsItsBodyInTheMultithreadedApartmentWhenToldTo) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    WorkerThread([&] { CoGetApartmentType(&type, &qualifier); }, {.apartment = WorkerThread::Apartment::Multithreaded})
        .Join();
    EXPECT_EQ(type, APTTYPE_MTA);
    // A thread that never initialised COM may also report the MTA, but with the qualifier for an
    // implicit one; NONE shows that it really joined.
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_NONE);
}

TEST(WorkerThread, AnExceptionOrAFaultIsLoggedAndEndsOnlyTheThread) {
    LogListener log(LogLevel::Errors);
    // Volatile, so that the division is carried out at run time and faults.
    static volatile int zero = 0;
    void (*const failures[])() = {[] { ThrowDicomErrorText("Gave up"); }, [] { throw 1; }, [] { zero = 100 / zero; }};
    for (const auto fail : failures) {
        bool unwound = false;
        WorkerThread([&] {
            // The count is 1 only while an exception unwinds the stack, so the mark shows that
            // destructors run for the fault as well.
            const ScopeExit mark([&] { unwound = std::uncaught_exceptions() == 1; });
            fail();
        }).Join();
        EXPECT_TRUE(unwound);
    }
    const std::vector<std::string> lines = log.Lines();
    // The first two failures log one line each; the division logs a stack trace of varying length,
    // so its message is looked for in the last line.
    ASSERT_GE(lines.size(), 6U);
    EXPECT_THAT(lines[0], HasSubstr("Gave up"));
    EXPECT_THAT(lines[1], HasSubstr("Unspecified error"));
    EXPECT_THAT(lines[2], HasSubstr("Stack Trace: base = 0x"));
    EXPECT_THAT(lines[3], HasSubstr("Fail at:"));
    EXPECT_THAT(lines[4], HasSubstr("called from : 0x"));
    EXPECT_THAT(lines.back(), HasSubstr("Integer divide by zero"));
}

TEST(WorkerThread, MayBeDestroyedByItsOwnBody) {
    const KernelHandle owned = MakeEvent();
    const KernelHandle destroyed = MakeEvent();
    std::unique_ptr<WorkerThread> thread = std::make_unique<WorkerThread>([&] {
        // Waits until the unique_ptr has been assigned; otherwise reset() could find it still
        // empty and destroy nothing.
        WaitForSingleObject(owned.get(), INFINITE);
        thread.reset();
        // Reads a capture after the WorkerThread is gone, so the closure has to outlive the object
        // that was given it.
        SetEvent(destroyed.get());
    });
    SetEvent(owned.get());
    EXPECT_EQ(WaitForSingleObject(destroyed.get(), 60'000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace halvane::test
