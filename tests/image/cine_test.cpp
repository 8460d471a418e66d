/*
 * Checks how fast a multi-frame image plays and which frame is shown when. GetFrameInterval()
 * takes the pace from the message, Cine::StepByClock() maps elapsed intervals to a frame, and
 * DicomImage steps by a window timer. The viewer tests call OnCineTimer() directly instead of
 * waiting for messages, so they do not depend on real time.
 */
#include "image/cine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/fake_viewer.h"
#include "pixel/images.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

using testing::Contains;
using Frames = std::vector<int>;

TEST(FrameInterval, ComesFromTheRateOrElseFromTheAttributeThatThePointerNames) {
    const struct {
        const char* rate;
        Tag pointer;
        int expected;
    } cases[] = {
        {"25", tag::FrameTime, 40}, {"2000", tag::FrameTime, 100},  {"-5", tag::FrameTime, 100},
        {"0", tag::FrameTime, 33},  {"", tag::FrameTimeVector, 50}, {"", tag::Rows, 100},
    };
    for (const auto& [rate, pointer, expected] : cases) {
        const auto message = Make<CMessage>();
        message->AddString(tag::RecommendedDisplayFrameRate, rate);
        message->AddString(tag::FrameTime, "33.9");
        message->AddString(tag::FrameTimeVector, "0\\50\\60");
        message->AddBinary<std::uint16_t>(tag::FrameIncrementPointer, std::array{pointer.group, pointer.element});
        EXPECT_EQ(GetFrameInterval(*message), expected) << rate;
    }
    EXPECT_EQ(GetFrameInterval(*Make<CMessage>()), 100);
}

TEST(CineByClock, EveryMomentHasAFrame) {
    const std::pair<CineMode, Frames> cases[] = {
        {CineMode::Forward, {1, 1, 2, 3, 3, 3, 3, 3}},   {CineMode::Reverse, {3, 2, 1, 1, 1, 1, 1, 1}},
        {CineMode::Repeat, {1, 1, 2, 3, 1, 2, 3, 1}},    {CineMode::RepeatReverse, {3, 2, 1, 3, 2, 1, 3, 2}},
        {CineMode::Oscillate, {1, 1, 2, 3, 3, 2, 1, 1}},
    };
    for (const auto& [mode, expected] : cases) {
        Frames frames;
        for (int intervals = 0; intervals < 8; ++intervals) {
            // A new Cine for each count makes every result depend on the elapsed intervals alone,
            // not on earlier steps.
            Cine cine;
            cine.mode = mode;
            // Folds the result into 1 to 3, so a frame number that has run on past the end, such
            // as 4, counts as frame 1.
            frames.push_back((cine.StepByClock(intervals, 3) - 1) % 3 + 1);
        }
        EXPECT_EQ(frames, expected) << static_cast<int>(mode);
    }
}

class CineInViewer : public testing::Test, public FakeViewer {
protected:
    // The base is constructed before the window member, so it can be given the handle only here.
    CineInViewer() { ownWindow = window.get(); }

    CDispPtr<DicomImage> Add() { return images->AddMessage(Described({.columns = 2, .rows = 2}, 3)); }

    /// The only way to ask the system about a timer stops it.
    bool HadTimer(const DicomImage& image) const { return KillTimer(ownWindow, image.CineTimerId()); }

    const OwnedWindow window = TopWindow({10, 10});
};

// A single run that is started on its final frame rewinds first: Forward from 3 begins at 1, and
// Reverse from 1 begins at 3. The other modes go on from the current frame.
TEST_F(CineInViewer, EachModePlaysItsFramesAndASingleRunStopsItself) {
    const struct {
        CineMode mode;
        int from;
        Frames expected;
        bool ends;
    } cases[] = {
        {CineMode::Forward, 3, {1, 2, 3, 3, 3, 3}, true},    {CineMode::Reverse, 1, {3, 2, 1, 1, 1, 1}, true},
        {CineMode::Repeat, 2, {2, 3, 1, 2, 3, 1}, false},    {CineMode::RepeatReverse, 1, {1, 3, 2, 1, 3, 2}, false},
        {CineMode::Oscillate, 1, {1, 2, 3, 2, 1, 2}, false},
    };
    for (const auto& [mode, from, expected, ends] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        const CDispPtr<DicomImage> image = Add();
        image->SetFrame(from);
        image->SetCineMode(mode);
        Frames frames;
        while (frames.size() < expected.size()) {
            // Recorded before the step, so the first entry shows what SetCineMode() alone did to
            // the frame.
            frames.push_back(image->State().frame);
            image->OnCineTimer();
        }
        EXPECT_EQ(frames, expected);
        EXPECT_EQ(image->GetCineMode(), ends ? CineMode::Static : mode);
        EXPECT_EQ(HadTimer(*image), !ends);
    }
    // The oscillating image is the fifth one added, and it reaches frame 3 on its second step.
    EXPECT_THAT(calls, Contains("image 5 frame 3"));
}

TEST_F(CineInViewer, ThereIsATimerOnlyWhileTheImageCanPlay) {
    const CDispPtr<DicomImage> image = Add();
    image->SetCineMode(CineMode::Repeat);
    // NaN compares false with 0, so it expects no timer. The intervals of 1e-30 and 1e30 are far
    // too long and too short for a timer's milliseconds, yet both rates must still get one.
    for (const float rate : {0.0F, -1.0F, std::numeric_limits<float>::quiet_NaN(), 1e-30F, 1e30F, 2.0F}) {
        image->SetCineRate(rate);
        EXPECT_EQ(HadTimer(*image), rate > 0) << rate;
    }

    // The last check above stopped the timer, so the rate is set again, though unchanged, to give
    // Clear() a timer to stop.
    image->SetCineRate(2);
    images->Clear();
    EXPECT_FALSE(HadTimer(*image));

    const Value copy = Variant(CInterfacePtr<IDispatch>(image->Clone()));
    EXPECT_EQ(copy.Get("CineMode").Long(), 3);
    EXPECT_EQ(copy.Get("CineRate").Double(), 2);
    // The copy has not been added to a viewer, and choosing a mode there leaves it on frame 1.
    copy.Put("CineMode", 2);
    EXPECT_EQ(copy.Get("Frame").Long(), 1);
}

TEST_F(CineInViewer, AHandlerMayRemoveTheImageThatIsStepping) {
    // Only a reference is kept, since a pointer held here would keep the image alive and hide a
    // step that goes on using it after the handler has removed it.
    DicomImage& image = *Add();
    image.SetCineMode(CineMode::Repeat);
    // Fetched beforehand, because the image may no longer exist once the step returns.
    const UINT_PTR timer = image.CineTimerId();
    onEvent = [this] { images->Clear(); };
    image.OnCineTimer();
    EXPECT_EQ(images->Items().GetSize(), 0);
    EXPECT_FALSE(KillTimer(ownWindow, timer));
}

}  // namespace
}  // namespace halvane::test
