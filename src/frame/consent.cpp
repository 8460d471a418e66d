#include "frame/consent.h"

#include <atomic>

#include "com/dispatch_object.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/resource_string.h"
#include "platform/win32.h"
#include "resource.h"

#include <objsafe.h>

namespace halvane {
namespace {

struct Consent {
    unsigned prompt;
    const char* logAsking;
    const char* logGiven;
    Error refusal;
    std::atomic<bool> given = false;
};

Consent fileRead{IDS_CONSENT_FILE_READ, "Asking whether file read is OK", "File read is OK", Error::UnsafeFileRead};
Consent fileWrite{IDS_CONSENT_FILE_WRITE, "Asking whether file write is OK", "File write is OK",
                  Error::UnsafeFileWrite};
Consent network{IDS_CONSENT_NETWORK, "Asking whether network operation is OK", "Network operation is OK",
                Error::UnsafeNetworkOperation};

std::atomic<std::uint32_t> safetyOptions = 0;

Consent& ConsentFor(ScriptOperation operation) {
    switch (operation) {
        case ScriptOperation::FileRead:
            return fileRead;
        case ScriptOperation::Network:
            return network;
        default:
            return fileWrite;
    }
}

bool UserAgrees(unsigned prompt) {
    return MessageBoxA(nullptr, LoadResString(prompt).c_str(), "Halvane Security Alert",
                       MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

}  // namespace

void CheckScriptSafety(ScriptOperation operation) {
    Consent& consent = ConsentFor(operation);
    if (!IsSafeScriptingMode() || consent.given) {
        return;
    }
    LogWrite(NoAssociation, LogLevel::Warnings, consent.logAsking);
    if (!UserAgrees(consent.prompt)) {
        ThrowDicomError(consent.refusal);
    }
    consent.given = true;
    LogWrite(NoAssociation, LogLevel::Warnings, consent.logGiven);
}

void RefuseInSafeMode() {
    if (IsSafeScriptingMode()) {
        ThrowDicomError(Error::UnsafeOperation);
    }
}

void AddSafeScriptingOptions(std::uint32_t options) {
    safetyOptions |= options;
    if (IsSafeScriptingMode()) {
        DispatchObject::HideAddresses();
    }
}

std::uint32_t SafeScriptingOptions() {
    return safetyOptions;
}

bool IsSafeScriptingMode() {
    return (safetyOptions & INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0;
}

}  // namespace halvane
