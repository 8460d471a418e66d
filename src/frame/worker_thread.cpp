#include "frame/worker_thread.h"

#include <process.h>

#include <memory>
#include <tuple>
#include <utility>

#include "frame/error.h"
#include "frame/log.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

struct Work {
    std::function<void()> body;
    WorkerThread::Apartment apartment;
    Library module;
};

void RunLoggingErrors(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        LogWrite(NoAssociation, LogLevel::Errors, CurrentDicomError().what());
    }
}

/// Returns the hold on the module, which the caller has to give up.
HMODULE Run(std::unique_ptr<Work> work) {
    const HRESULT apartment = CoInitializeEx(nullptr, static_cast<DWORD>(work->apartment));
    Guarded([&] { RunLoggingErrors(std::exchange(work->body, nullptr)); });
    if (SUCCEEDED(apartment)) {
        CoUninitialize();
    }
    return work->module.release();
}

unsigned __stdcall ThreadMain(void* work) {
    const HMODULE module = Run(std::unique_ptr<Work>(static_cast<Work*>(work)));
    // The hold may be the last, so there must be no return to the module's code.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body, Options options) {
    auto work = std::make_unique<Work>(std::move(body), options.apartment, PinModule());
    // Suspended, so that the body finds this object complete.
    constexpr unsigned Flags = CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION;
    handle_.reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, static_cast<unsigned>(options.stackReserve), &ThreadMain, work.get(), Flags, &id_)));
    if (!handle_) {
        ThrowDicomError(Error::ThreadCreation, GetLastError());
    }
    std::ignore = work.release();
    ResumeThread(handle_.get());
}

void WorkerThread::Join() const {
    if (handle_ && !IsCurrent()) {
        WaitForSingleObject(handle_.get(), INFINITE);
    }
}

bool WorkerThread::IsCurrent() const {
    return GetCurrentThreadId() == id_;  // not given to another thread while the handle is open
}

}  // namespace halvane
