#include "net/message_window.h"

#include <gmock/gmock.h>

#include <future>

#include "data/dicom_data_set.h"
#include "support/network.h"

namespace halvane::test {
namespace {

class MessageWindow : public testing::Test {
protected:
    ~MessageWindow() override { window->Close(); }

    /// Returns once the task is in the queue, which has to be empty before.
    std::future<bool> SendFromAnotherThread(CMessageWindow::Task task) {
        auto result = std::async(std::launch::async, [this, task = std::move(task)] { return window->Send(task); });
        for (MSG message; !PeekMessageW(&message, nullptr, WM_USER, WM_APP, PM_NOREMOVE);) {
            Sleep(1);
        }
        return result;
    }

    CDispPtr<DicomDataSet> owner = Make<DicomDataSet>();
    SmartPtr<CMessageWindow> window = Make<CMessageWindow>(*owner);
};

TEST_F(MessageWindow, KeepsInOrderMoreTasksThanAMessageQueueHolds) {
    constexpr int Tasks = 12000;
    int next = 0;
    for (int i = 0; i < Tasks; ++i) {
        ASSERT_TRUE(window->Post([&next, i] { next += next == i; }));
    }
    EXPECT_TRUE(PumpUntil([&] { return next == Tasks; }));
}

TEST_F(MessageWindow, RunsLaterTasksWhileOneWaitsInAMessageLoop) {
    bool secondHasRun = false;
    std::optional<bool> firstSawIt;
    window->Post([&] { firstSawIt = PumpUntil([&] { return secondHasRun; }); });
    window->Post([&] { secondHasRun = true; });
    PumpUntil([&] { return firstSawIt.has_value(); });
    EXPECT_EQ(firstSawIt, true);
}

TEST_F(MessageWindow, TellsTheSenderOfATaskThatRaised) {
    bool hasRun = false;
    auto sent = SendFromAnotherThread([&] {
        hasRun = true;
        throw std::bad_alloc();
    });
    ASSERT_TRUE(PumpUntil([&] { return hasRun; }));
    EXPECT_FALSE(sent.get());
}

TEST_F(MessageWindow, ClosingFreesTheSenderAndTakesNoMoreTasks) {
    auto sent = SendFromAnotherThread([] { ADD_FAILURE(); });
    window->Close();
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(window->Post([] { ADD_FAILURE(); }));
    EXPECT_FALSE(window->Send([] { ADD_FAILURE(); }));
}

}  // namespace
}  // namespace halvane::test
