#include "frame/host_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/apartment_object.h"
#include "support/network.h"

namespace halvane::test {
namespace {

using namespace std::chrono_literals;

HWND HomeWindow() {
    return FindWindowExW(HWND_MESSAGE, nullptr, L"STATIC", L"Halvane Host Values");
}

/// Lets the value's last copy go on a thread of its own, which ends before this returns.
void DropElsewhere(HostValue& value) {
    std::thread([copy = std::move(value)]() mutable { copy = {}; }).join();
}

void DispatchMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

/// What CoUninitialize's modal loop does on Windows to messages other than COM's. Wine's keeps them.
void DiscardMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

/// Waits without handling this thread's messages.
bool WaitUntilReleased(const ApartmentRecord& record) {
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (record.isReleased) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return record.isReleased;
}

/// Windows may give a thread's number to another once that thread has ended. The stand-in gives one to the thread that
/// makes a taker, for as long as the taker lives.
class NumberTaker {
public:
    explicit NumberTaker(DWORD number) {
        taker_ = GetCurrentThreadId();
        number_ = number;
    }
    ~NumberTaker() { taker_ = 0; }
    NumberTaker(const NumberTaker&) = delete;
    NumberTaker& operator=(const NumberTaker&) = delete;

    static DWORD WINAPI CurrentThreadId() {
        return GetCurrentThreadId() == taker_ ? number_.load() : GetCurrentThreadId();
    }

private:
    static inline std::atomic<DWORD> taker_ = 0;
    static inline std::atomic<DWORD> number_ = 0;
};

const ThreadCalls Renumbering{.currentThreadId = &NumberTaker::CurrentThreadId};

TEST(HostValue, OnItsOwnThreadAValueIsReadAndReleasedThereAndThen) {
    const auto record = std::make_shared<ApartmentRecord>();
    {
        const HostValue value(Variant(MakeApartmentObject(record)));
        const HostValue copy = value;
        EXPECT_EQ(copy.Get().Type(), VT_DISPATCH);
        EXPECT_NE(copy.Object(), nullptr);
    }
    EXPECT_TRUE(record->isReleased);
    EXPECT_EQ(record->strayCalls, 0);
    EXPECT_EQ(HomeWindow(), nullptr);
}

TEST(HostValue, ACopyDroppedOnAnotherThreadIsReleasedOnItsOwnOnceThatHandlesItsMessages) {
    const auto record = std::make_shared<ApartmentRecord>();
    HostValue value(Variant(MakeApartmentObject(record)));
    std::thread([copy = std::move(value)]() mutable {
        EXPECT_TRUE(copy.Get().IsEmpty());
        EXPECT_EQ(copy.Object(), nullptr);
        copy = {};
    }).join();
    EXPECT_FALSE(record->isReleased);
    EXPECT_NE(HomeWindow(), nullptr);

    EXPECT_TRUE(PumpUntil([&] { return record->isReleased.load(); }));
    EXPECT_EQ(record->strayCalls, 0);
    EXPECT_EQ(HomeWindow(), nullptr);
}

TEST(HostValue, AValueWithoutObjectsIsReadOnAnyThread) {
    const HostValue value(Variant("text"));
    std::thread([&] { EXPECT_EQ(value.Get().As<std::string>(), "text"); }).join();
}

TEST(HostValue, TheObjectsOfAThreadThatHasEndedAreLeftUnreleasedRatherThanReleasedElsewhere) {
    const auto record = std::make_shared<ApartmentRecord>();
    HostValue orphan;
    std::thread([&] { orphan = HostValue(Variant(MakeApartmentObject(record))); }).join();
    orphan = {};
    EXPECT_FALSE(record->isReleased);
    EXPECT_EQ(record->strayCalls, 0);
}

TEST(HostValue, ANewThreadWithTheNumberOfOneThatEndedIsNoHomeToItsValues) {
    const auto record = std::make_shared<ApartmentRecord>();
    const auto own = std::make_shared<ApartmentRecord>();
    HostValue orphan;
    DWORD ended = 0;
    std::thread([&] {
        ended = GetCurrentThreadId();
        orphan = HostValue(Variant(MakeApartmentObject(record)), Renumbering);
    }).join();
    std::thread([&] {
        const NumberTaker taker(ended);
        EXPECT_TRUE(orphan.Get().IsEmpty());
        EXPECT_EQ(orphan.Object(), nullptr);
        orphan = {};
        {
            const HostValue value(Variant(MakeApartmentObject(own)), Renumbering);
            EXPECT_NE(value.Object(), nullptr);
        }
        EXPECT_TRUE(own->isReleased);
    }).join();
    EXPECT_FALSE(record->isReleased);
    EXPECT_EQ(record->strayCalls, 0);
    EXPECT_EQ(own->strayCalls, 0);
    EXPECT_EQ(HomeWindow(), nullptr);
}

TEST(HostValue, WhatWaitsForAThreadIsReleasedBeforeItsApartmentEndsAndNothingAfter) {
    // Whatever becomes of the thread's messages once CoUninitialize has returned.
    for (const auto handleMessages : {&DiscardMessages, &DispatchMessages}) {
        SCOPED_TRACE(handleMessages == &DiscardMessages ? "discarded" : "dispatched");
        const auto waiting = std::make_shared<ApartmentRecord>();
        const auto late = std::make_shared<ApartmentRecord>();
        const auto next = std::make_shared<ApartmentRecord>();
        std::thread([&] {
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            HostValue waitingValue(Variant(MakeApartmentObject(waiting)));
            HostValue lateValue(Variant(MakeApartmentObject(late)));
            DropElsewhere(waitingValue);
            CoUninitialize();
            handleMessages();
            DropElsewhere(lateValue);
            DispatchMessages();

            // The thread's next apartment is a home as any other.
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            HostValue nextValue(Variant(MakeApartmentObject(next)));
            DropElsewhere(nextValue);
            EXPECT_TRUE(PumpUntil([&] { return next->isReleased.load(); }, 2s));
            CoUninitialize();
        }).join();
        EXPECT_TRUE(waiting->isReleased);
        EXPECT_FALSE(late->isReleased);
        for (const auto& record : {waiting, late, next}) {
            EXPECT_EQ(record->strayCalls, 0);
        }
        EXPECT_EQ(HomeWindow(), nullptr);
    }
}

TEST(HostValue, AValueOfTheMultithreadedApartmentIsReleasedWhereItsLastCopyGoesOrElseInThatApartment) {
    const std::function<void(HostValue&)> lettingGo[] = {
        // another thread of that apartment
        [](HostValue& value) {
            std::thread([&] {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
                value = {};
                CoUninitialize();
            }).join();
        },
        [](HostValue& value) { std::thread([&] { value = {}; }).join(); },  // in it implicitly
        [](HostValue& value) { value = {}; },                               // this single-threaded apartment
    };
    for (std::size_t row = 0; row < std::size(lettingGo); ++row) {
        SCOPED_TRACE(row);
        const auto record = std::make_shared<ApartmentRecord>();
        HostValue value;
        std::promise<void> given;
        std::promise<void> done;
        std::thread home([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            value = HostValue(Variant(MakeApartmentObject(record)));
            given.set_value();
            done.get_future().wait();
            CoUninitialize();
        });
        given.get_future().wait();
        lettingGo[row](value);
        EXPECT_TRUE(WaitUntilReleased(*record));
        EXPECT_EQ(record->strayCalls, 0);
        EXPECT_EQ(HomeWindow(), nullptr);
        done.set_value();
        home.join();
    }
}

}  // namespace
}  // namespace halvane::test
