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

void ShowDataSet() {
    constexpr bool IsPart10 = true;

    const Value dataSets = Create(L"HalvaneVesk.DicomDataSets");
    const Value written = dataSets.Call(L"AddNew");
    written.Put(L"SOPClass", L"1.2.840.10008.5.1.4.1.1.7");
    written.Put(L"InstanceUID", L"1.2.3.4");
    written.Put(L"Name", L"Doe^Jane");
    written.Get(L"Attributes").Call(L"Add", 0x0008, 0x0060, L"OT");

    const Value read = dataSets.Call(L"ReadArray", written.Call(L"WriteArray", IsPart10));
    const Value attributes = read.Get(L"Attributes");
    for (long index = 1; index <= attributes.Get(L"Count").Number(); ++index) {
        const Value attribute = attributes.Get(L"ItemByIndex", index);
        Print(attribute.Get(L"Description").Text() + L": " + attribute.Get(L"Value").Text());
    }
}

void Tour() {
    const Value global = Create(L"HalvaneVesk.DicomGlobal");
    Print(L"Halvane " + global.Get(L"Version").Text());
    ShowLanguages(global);
    ShowDataSet();
}

}  // namespace

int wmain() {
    return Run(Tour);
}
