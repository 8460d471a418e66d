#include "frame/debug_pause.h"

#include <random>

#include "frame/settings.h"
#include "platform/win32.h"

namespace halvane {

void DebugPause(std::string_view tag) {
    const auto range =
        static_cast<std::int32_t>(GetRegWord(std::string("TLPause_").append(tag), GetRegWord("TLPause", 0)));
    if (range <= 0) {
        return;
    }
    std::random_device random;
    const int milliseconds = std::uniform_int_distribution(-range / 2, range / 2)(random);
    if (milliseconds > 0) {
        Sleep(milliseconds);
    }
}

}  // namespace halvane
