/*
 * Builds a UID from a root, the time, the thread and a counter; NewUID shortens the root until the
 * whole fits.
 */
#include "pixel/new_uid.h"

#include <atomic>
#include <random>

#include "frame/current_time.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "platform/format.h"
#include "platform/win32.h"
#include "resource.h"

namespace halvane {
namespace {

constexpr std::size_t LongestUID = 64;
constexpr char OwnRootSetting[] = "X";

/// Hosts that share our root are told apart only by these two numbers, so they come from the system's secure generator.
std::string RandomRoot() {
    std::random_device generator("rand_s");
    // Both ends are included: 0 to 32767.
    std::uniform_int_distribution number(0, 0x7FFF);
    return Format("%s.6.%i.%i", uid::MakerRoot, number(generator), number(generator));
}

std::string Root() {
    const std::string root = GetRegString("UIDRoot", OwnRootSetting);
    return root.empty() || EqualsIgnoreCase(root, OwnRootSetting) ? RandomRoot() : root;
}

std::string TimeThreadAndCount() {
    constexpr DWORD ThreadBits = 0x3FF;
    constexpr unsigned CountLimit = 1'000'000;
    static std::atomic<unsigned> counter = 1;
    // The thread part is 0 to 1023. All threads share the counter, and the remainder keeps it to
    // six digits: 0 follows 999999.
    return Format("%s.%i.%i", FormatCurrentTime(IDS_TIMESTAMP_FORMAT), GetCurrentThreadId() & ThreadBits,
                  ++counter % CountLimit);
}

}  // namespace

std::string NewUID() {
    // The root ends in a dot when it is cut, so a pass removes that and one more character:
    // "1.2.34." becomes "1.2.3", and "1.2.3." becomes "1.2.", which needs no new dot.
    for (std::string root = Root();; root.resize(root.size() - 2)) {
        if (!root.ends_with('.')) {
            root += '.';
        }
        if (std::string uid = root + TimeThreadAndCount(); uid.size() <= LongestUID) {
            return uid;
        }
    }
}

}  // namespace halvane
