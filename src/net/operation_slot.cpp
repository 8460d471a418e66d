#include "net/operation_slot.h"

#include <utility>

namespace halvane {

void OperationSlot::Open() {
    const std::scoped_lock lock(monitor_);
    isOpen_ = true;
}

bool OperationSlot::IsOpen() const {
    const std::scoped_lock lock(monitor_);
    return isOpen_;
}

bool OperationSlot::CloseIfIdle() {
    const std::scoped_lock lock(monitor_);
    return !IsBusy() && std::exchange(isOpen_, false);
}

bool OperationSlot::Post(Operation operation) {
    const std::scoped_lock lock(monitor_);
    monitor_.Wait([this] { return !IsBusy(); });
    if (isOpen_) {
        posted_ = std::move(operation);
        monitor_.NotifyAll();
    }
    return isOpen_;
}

std::optional<Operation> OperationSlot::Take(std::chrono::milliseconds limit) {
    const std::scoped_lock lock(monitor_);
    monitor_.WaitFor(limit, [this] { return posted_ || !isOpen_; });
    if (posted_) {
        runningThread_ = GetCurrentThreadId();
    }
    return std::exchange(posted_, std::nullopt);
}

bool OperationSlot::TryClaim(bool evenIfClosed) {
    const std::scoped_lock lock(monitor_);
    if (IsBusy() || !(isOpen_ || evenIfClosed)) {
        return false;
    }
    runningThread_ = GetCurrentThreadId();
    return true;
}

void OperationSlot::Finish(bool close) {
    const std::scoped_lock lock(monitor_);
    runningThread_.reset();
    isOpen_ = isOpen_ && !close;
    monitor_.NotifyAll();
}

bool OperationSlot::BeginAttending() {
    const std::scoped_lock lock(monitor_);
    isAttending_ = !IsBusy();
    return isAttending_;
}

void OperationSlot::EndAttending() {
    const std::scoped_lock lock(monitor_);
    isAttending_ = false;
    monitor_.NotifyAll();
}

bool OperationSlot::WaitUntilUnattended(std::chrono::milliseconds limit) const {
    const std::scoped_lock lock(monitor_);
    return monitor_.WaitFor(limit, [this] { return !isAttending_; });
}

bool OperationSlot::IsRunningHere() const {
    const std::scoped_lock lock(monitor_);
    return runningThread_ == GetCurrentThreadId();
}

void OperationSlot::WaitUntilIdle() const {
    const std::scoped_lock lock(monitor_);
    monitor_.Wait([this] { return !IsBusy(); });
}

bool OperationSlot::WaitUntilIdle(std::chrono::milliseconds limit) const {
    const std::scoped_lock lock(monitor_);
    return monitor_.WaitFor(limit, [this] { return !IsBusy(); });
}

}  // namespace halvane
