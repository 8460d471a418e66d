/*
 * Checks that generated UIDs are well formed, take their root from the UIDRoot setting and do not
 * repeat across threads.
 */
#include "pixel/new_uid.h"

#include <gmock/gmock.h>

#include <regex>
#include <set>
#include <thread>

#include "support/host.h"

namespace halvane::test {
namespace {

/// The root of a UID that is well formed and ends in a time, a thread and a count; otherwise nothing.
std::string RootOf(const std::string& uid) {
    // The captured root keeps its final dot. Components may not begin with a zero, and the tail is
    // 14 digits beginning with 2, up to 4 digits and up to 6.
    static const std::regex form(R"(((?:(?:0|[1-9]\d*)\.)+)2\d{13}\.(?:0|[1-9]\d{0,3})\.(?:0|[1-9]\d{0,5}))");
    std::smatch parts;
    return uid.size() <= 64 && std::regex_match(uid, parts, form) ? parts.str(1) : "";
}

TEST(NewUID, WithoutARootOfTheHostsEachHasARandomOneUnderOurs) {
    const Value global = Create("DicomGlobal");
    for (const char* setting : {"X", "x", ""}) {
        const ScopedSetting root("UIDRoot", setting, "X");
        const std::string first = RootOf(global.Call("NewUID").Text());
        EXPECT_THAT(first, testing::StartsWith("1.2.826.0.1.7519264.6."));
        // The fixed part has 7 dots, so two random components follow it.
        EXPECT_EQ(std::ranges::count(first, '.'), 9);
        EXPECT_NE(RootOf(global.Call("NewUID").Text()), first);
    }
}

TEST(NewUID, TheHostsRootIsUsedAsFarAsItFits) {
    for (const char* setting : {"1.2.3", "1.2.3."}) {
        const ScopedSetting root("UIDRoot", setting, "X");
        EXPECT_EQ(RootOf(NewUID()), "1.2.3.");
    }
    // The tail can take 14 + 1 + 4 + 1 + 6 = 26 of the 64 characters, leaving 38. The first seven
    // components with their dots take 35, and the root must be cut at a dot.
    const ScopedSetting root("UIDRoot", "1.22.333.4444.55555.666666.7777777.88888888.9.10.11.12.13.14.15.16", "X");
    EXPECT_THAT(RootOf(NewUID()), testing::StartsWith("1.22.333.4444.55555.666666.7777777."));
}

TEST(NewUID, NoneIsMadeTwiceUnderOneRoot) {
    constexpr std::size_t PerThread = 500;
    const ScopedSetting root("UIDRoot", "1.2.3", "X");
    std::array<std::set<std::string>, 4> made;
    std::vector<std::jthread> threads;
    for (std::set<std::string>& uids : made) {
        threads.emplace_back([&uids] { std::generate_n(std::inserter(uids, uids.end()), PerThread, NewUID); });
    }
    // Clearing joins the threads, so the sets are complete before they are merged.
    threads.clear();

    std::set<std::string> all;
    for (std::set<std::string>& uids : made) {
        all.merge(uids);
    }
    EXPECT_EQ(all.size(), made.size() * PerThread);
}

}  // namespace
}  // namespace halvane::test
