#include "platform/thread_identity.h"

#include "platform/system_error.h"

namespace halvane {

const ThreadCalls& SystemThreadCalls() {
    static const ThreadCalls calls{.currentThreadId = &GetCurrentThreadId};
    return calls;
}

ThreadIdentity::ThreadIdentity(const ThreadCalls& calls) : calls_(&calls), number_(calls.currentThreadId()) {
    HANDLE handle = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, SYNCHRONIZE, FALSE,
                         0)) {
        ThrowLastError();
    }
    handle_.reset(handle);
}

bool ThreadIdentity::HasEnded() const {
    return WaitForSingleObject(handle_.get(), 0) != WAIT_TIMEOUT;
}

bool ThreadIdentity::IsCurrent() const {
    // While the thread runs, no other has its number.
    return calls_->currentThreadId() == number_ && !HasEnded();
}

}  // namespace halvane
