// Finds a patient's studies in an archive (C-FIND) and fetches them (C-GET) into the current folder.
//
//     retrieve <host> <port> <archive's AE title> <patient ID>
//
// DoQuery and GetImages return what has arrived even when the archive ends with a failure; only the log tells of that.

#include "automation.h"

using namespace automation;

namespace {

/// Under new names, since a UID that a peer has sent is not to be trusted as part of a path.
void Save(const Value& images) {
    constexpr bool IsPart10 = true;

    const Value global = Create(L"HalvaneVesk.DicomGlobal");
    for (long index = 1; index <= images.Get(L"Count").Number(); ++index) {
        const Value image = images.Get(L"Item", index);
        const std::wstring file = global.Call(L"NewUID").Text() + L".dcm";
        image.Call(L"WriteFile", file, IsPart10, image.Get(L"ReceivedSyntax"));
        Print(L"  " + file);
    }
}

void Retrieve(const wchar_t* host, const wchar_t* port, const wchar_t* archive, const wchar_t* patientId) {
    const Value query = Create(L"HalvaneVesk.DicomQuery");
    query.Put(L"Node", host);
    query.Put(L"Port", port);
    query.Put(L"CalledAE", archive);
    query.Put(L"CallingAE", L"HALVANE");
    query.Put(L"Root", L"PATIENT");
    query.Put(L"Level", L"STUDY");
    query.Put(L"PatientID", patientId);

    const Value studies = query.Call(L"DoQuery");
    for (long index = 1; index <= studies.Get(L"Count").Number(); ++index) {
        const Value studyUid = studies.Get(L"Item", index).Get(L"StudyUID");
        Print(L"Study " + studyUid.Text());
        query.Put(L"StudyUID", studyUid);
        Save(query.Call(L"GetImages"));
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    if (count != 5) {
        Print(L"usage: retrieve <host> <port> <archive's AE title> <patient ID>");
        return EXIT_FAILURE;
    }
    return Run([=] { Retrieve(arguments[1], arguments[2], arguments[3], arguments[4]); });
}
