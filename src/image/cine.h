#pragma once

#include "com/automation_type.h"
#include "data/message.h"

namespace halvane {

enum class CineMode : short { Static, Forward, Reverse, Repeat, Oscillate, RepeatReverse };

const EnumDescription& Describe(CineMode);

/// The time for which the data set wants each frame shown, in milliseconds; at least 1.
int GetFrameInterval(const CMessage& message);

/// The order in which an image plays its frames. A step gives the frame to show, which may lie beyond the last and
/// then counts on from the first. A run that has come to its end leaves the mode static.
class Cine {
public:
    CineMode mode = CineMode::Static;
    /// A factor of the data set's own speed. Unless it is positive, the image stands still.
    float rate = 1;

    bool IsPlaying() const { return mode != CineMode::Static && rate > 0; }

    /// A single run that would end at once begins at the other end.
    int FirstFrame(int frame, int frameCount) const;
    int StepFrom(int frame, int frameCount);
    /// For playing that keeps up with the clock: `intervals` have passed since the start.
    int StepByClock(int intervals, int frameCount);

private:
    bool RunsBackwards() const;
    int ApplyEndRule(int frame, int frameCount);

    bool swingsBack_ = false;
};

}  // namespace halvane
