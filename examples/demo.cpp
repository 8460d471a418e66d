// A tour of Halvane from a C++ host. Register the module first: regsvr32 Halvane.ocx

#include "automation.h"

using namespace automation;

namespace {

void ShowLanguages(const Value& global) {
    constexpr int InvalidObjectType = 83;
    constexpr int German = 1031;
    constexpr int English = 2057;

    global.Put(L"RegWord", L"Language", German);
    Print(L"Error 83 in German:  " + global.Call(L"ErrorString", InvalidObjectType).Text());
    global.Put(L"RegWord", L"Language", English);
    Print(L"Error 83 in English: " + global.Call(L"ErrorString", InvalidObjectType).Text());
}

void Tour() {
    const Value global = Create(L"HalvaneVesk.DicomGlobal");
    Print(L"Halvane " + global.Get(L"Version").Text());
    ShowLanguages(global);
}

}  // namespace

int wmain() {
    return Run(Tour);
}
