#include "module/application.h"

#include <utility>

#include "frame/error.h"
#include "frame/log.h"
#include "frame/module_flags.h"
#include "frame/processor_fault.h"
#include "frame/settings.h"
#include "net/move_destination.h"
#include "net/single_request.h"
#include "pixel/spare_block.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

/// For a host that doesn't use COM itself. It is never undone, because shutdown may run on another thread.
void EnsureComInitialised() {
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    if (CoGetApartmentType(&apartment, &qualifier) == CO_E_NOTINITIALIZED) {
        Check(CoInitialize(nullptr));
    }
}

void ResumeLog() {
    try {
        LogInit();
    } catch (const DCM_Exception&) {
        // A log that the user has refused a script must not keep the module from ever starting again.
    }
}

}  // namespace

ModuleLock CHalvaneApp::Start() {
    const std::scoped_lock lock(lock_);
    const ModuleLock running;
    if (!pin_) {
        try {
            InitInstance();
        } catch (...) {
            ExitInstance();
            throw;
        }
    }
    return running;
}

bool CHalvaneApp::StopIfIdle() {
    const std::scoped_lock lock(lock_);
    if (ModuleLock::AnyHeld()) {
        return false;
    }
    if (pin_) {
        ExitInstance();
    }
    return true;
}

void CHalvaneApp::InitInstance() {
    pin_ = PinModule();
    faultTranslator_.emplace(&TranslateStructuredException);
    EnsureComInitialised();
    StartSockets();
    if (hasRunBefore_) {
        ResumeLog();
    } else {
        LogInit();
        // Just once: what the host sets afterwards lasts as long as the module is loaded.
        LoadModuleFlags();
    }
    hasRunBefore_ = true;
    StartSpareBufferTimer();
}

void CHalvaneApp::ExitInstance() {
    CloseMoveDestination();
    LastRemoteCertificate().Set(nullptr);
    StopSpareBufferTimer();
    CloseLogFile();
    CloseSettingsKey();
    StopSockets();
    faultTranslator_.reset();
    pin_.reset();
}

void CHalvaneApp::StartSockets() {
    WSADATA details;
    if (WSAStartup(MAKEWORD(2, 2), &details) != 0) {
        ThrowDicomError(Error::SocketStartup);
    }
    socketsStarted_ = true;
}

void CHalvaneApp::StopSockets() {
    if (std::exchange(socketsStarted_, false)) {
        WSACleanup();
    }
}

CHalvaneApp& Application() {
    static CHalvaneApp application;
    return application;
}

}  // namespace halvane
