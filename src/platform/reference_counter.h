#pragma once

#include <atomic>

namespace halvane {

/// The count of an object that any thread may hold. It starts at one.
class ReferenceCounter {
public:
    long Increment() { return ++count_; }

    /// Fails once the object has begun to die.
    bool TryIncrement() {
        long count = count_;
        while (count > 0 && !count_.compare_exchange_weak(count, count + 1)) {
        }
        return count > 0;
    }

    /// Returns 0 just once, to the caller that has to destroy the object.
    long Decrement() {
        const long left = --count_;
        if (left == 0) {
            count_ = Destroying;
        }
        return left;
    }

private:
    // Far from zero, so that references taken and given back during destruction don't start it again.
    static constexpr long Destroying = -0x40000000;

    std::atomic<long> count_ = 1;
};

}  // namespace halvane
