#include "frame/host_value.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/apartment_object.h"
#include "support/network.h"

namespace halvane::test {
namespace {

HWND HomeWindow() {
    return FindWindowExW(HWND_MESSAGE, nullptr, L"STATIC", L"Halvane Host Values");
}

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

}  // namespace
}  // namespace halvane::test
