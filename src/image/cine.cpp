/*
 * Decides which frame of an image comes next and how long each one stays. StepFrom moves on from
 * the frame now shown, while StepByClock works the frame out from the intervals passed; both end
 * in ApplyEndRule, save for an oscillation by the clock. A single run stops itself there by
 * turning the mode static, so a caller must ask IsPlaying again after a step.
 */
#include "image/cine.h"

#include <algorithm>

#include "platform/geometry.h"

namespace halvane {
namespace {

constexpr int DefaultFrameInterval = 100;

// Gives 0 where the data set states no interval. A rate of 30 gives 1000 / 30 = 33, and one above
// 1000 gives 0, for which GetFrameInterval takes the default.
int StatedFrameInterval(const CMessage& message) {
    if (const int framesPerSecond = message.GetAttribute(tag::RecommendedDisplayFrameRate)->GetValueInt(1)) {
        return 1000 / framesPerSecond;
    }
    const SmartPtr<CDataElement> pointer = message.GetAttribute(tag::FrameIncrementPointer);
    const Tag target{pointer->GetBinary<std::uint16_t>(0), pointer->GetBinary<std::uint16_t>(1)};
    if (target == tag::FrameTime) {
        return Truncate(message.GetAttribute(target)->GetValueDouble(1));
    }
    if (target == tag::FrameTimeVector) {
        // The first value is always 0 (PS3.3 C.7.6.5.1.2).
        return Truncate(message.GetAttribute(target)->GetValueDouble(2));
    }
    return 0;
}

}  // namespace

const EnumDescription& Describe(CineMode) {
    using enum CineMode;
    static const EnumDescription description{
        "hvCineMode",
        {
            {"hvCineStatic", Static},
            {"hvCineForward", Forward},
            {"hvCineReverse", Reverse},
            {"hvCineRepeat", Repeat},
            {"hvCineOscillate", Oscillate},
            {"hvCineRepeatReverse", RepeatReverse},
        },
    };
    return description;
}

int GetFrameInterval(const CMessage& message) {
    const int stated = StatedFrameInterval(message);
    return stated > 0 ? stated : DefaultFrameInterval;
}

bool Cine::RunsBackwards() const {
    return mode == CineMode::Reverse || mode == CineMode::RepeatReverse || (mode == CineMode::Oscillate && swingsBack_);
}

int Cine::FirstFrame(int frame, int frameCount) const {
    if (mode == CineMode::Forward && frame == frameCount) {
        return 1;
    }
    return mode == CineMode::Reverse && frame == 1 ? frameCount : frame;
}

int Cine::StepFrom(int frame, int frameCount) {
    int next = RunsBackwards() ? frame - 1 : frame + 1;
    if (mode == CineMode::Oscillate) {
        next = std::clamp(next, 1, frameCount);
        // With 4 frames, a step from 3 gives 4 and turns back; 3, 2 and 1 follow, and at 1 it
        // turns forwards again.
        swingsBack_ = swingsBack_ ? next > 1 : next == frameCount;
    }
    return ApplyEndRule(next, frameCount);
}

int Cine::StepByClock(int intervals, int frameCount) {
    const int forwards = std::max(intervals, 1);
    if (mode == CineMode::Oscillate) {
        // With 4 frames, intervals 1 to 4 give frames 1 to 4 and intervals 5 to 8 give 4 to 1, so
        // the turn holds frame 4 for two intervals.
        const bool isOnTheWayBack = (forwards - 1) / frameCount % 2 == 1;
        return isOnTheWayBack ? frameCount - (forwards - 1) % frameCount : forwards;
    }
    return ApplyEndRule(RunsBackwards() ? frameCount - intervals : forwards, frameCount);
}

int Cine::ApplyEndRule(int frame, int frameCount) {
    if ((mode == CineMode::Forward && frame >= frameCount) || (mode == CineMode::Reverse && frame <= 1)) {
        mode = CineMode::Static;
        return std::clamp(frame, 1, frameCount);
    }
    // Of 4 frames, 0 becomes 4 and -1 becomes 3. A number beyond the last is left for SetFrame to
    // wrap.
    return frame < 1 ? frame % frameCount + frameCount : frame;
}

}  // namespace halvane
