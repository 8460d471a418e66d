#include "net/dicom_server.h"

#include "frame/consent.h"
#include "frame/log.h"
#include "net/dimse.h"
#include "net/provider_members.h"

namespace halvane {
namespace {

const ProviderEvents CommonEvents({
    .queryRequest = 2,
    .infoMessage = 4,
    .eventReport = 101,
    .associationRequest = 102,
    .actionComplete = 103,
    .normalisedReceived = 105,
    .verifyReceived = 200,
    .associationRequest2 = 500,
    .associationClosed = 501,
    .actionUpdate = 511,
});

const Event<CDispPtr<DicomImage>, long, long&> ImageReceived{
    3, "ImageReceived", {"ReceivedImage", "Association", "Status"}, "fired whenever a C-STORE operation completes"};

const Event<CDispPtr<DicomConnection>, CDispPtr<DicomImage>> ImageReceivedAsync{
    104,
    "ImageReceivedAsync",
    {"Connection", "Image"},
    "fired whenever a C-STORE operation completes and AsyncReceive is true"};

CInterfacePtr<IDispatch> New(DicomServer& server, const std::string& type) {
    if (!EqualsIgnoreCase(type, DicomConnection::Class().name)) {
        ThrowDicomError(Error::InvalidNewType);
    }
    CheckScriptSafety(ScriptOperation::Network);
    return server.Provider().NewConnection();
}

bool AsyncReceive(DicomServer& server) {
    return server.Provider().AsyncReceive();
}

void SetAsyncReceive(DicomServer& server, bool async) {
    server.Provider().SetAsyncReceive(async);
}

long DefaultStatus(DicomServer& server) {
    return server.Provider().DefaultStatus();
}

void SetDefaultStatus(DicomServer& server, long status) {
    server.Provider().SetDefaultStatus(status);
}

}  // namespace

DicomServer::DicomServer() : provider_({.object = *this, .source = events_, .events = CommonEvents, .images = *this}) {}

const ClassDescription& DicomServer::Class() {
    static const ClassDescription description{
        "DicomServer",
        ClassNumber::DicomServer,
        "Automation object providing SCP functionality",
        DispatchTable::Join({
            {
                ObjectTypeProperty(1),
                Method<&New>(4, "New", {"Type"}, "Creates a new DicomConnection automation object"),
                Property<&AsyncReceive, &SetAsyncReceive>(
                    105, "AsyncReceive", "Causes ImageReceived notifications to be passed via ImageReceivedAsync"),
                Property<&DefaultStatus, &SetDefaultStatus>(106, "DefaultStatus",
                                                            "Default status to be returned if event not captured"),
                Field<&DicomServer::hostTag_>(201, "Tag", "General purpose tag"),
                AddressProperty(),
            },
            ListeningMembers<DicomServer>({
                .oldUnlisten = 2,
                .oldListen = 3,
                .listen = 107,
                .unlisten = 108,
                .listenSpecific = 202,
                .unlistenSpecific = 203,
                .listenSecure = 500,
            }),
        }),
        CommonEvents.With({ImageReceived, ImageReceivedAsync}),
    };
    return description;
}

IUnknown* DicomServer::FindInterface(REFIID id) {
    IUnknown* found = events_.FindInterface(id);
    return found ? found : DispatchObject::FindInterface(id);
}

void DicomServer::OnImageReceived(const CDispPtr<DicomImage>& image, int association, long& status) {
    // Nobody would keep the image, and a sender that is told of success may delete its only copy.
    if (!events_.IsHeard()) {
        LogAssocText(association, Direction::In, LogLevel::Errors,
                     "ImageReceived has no handler: the image is refused");
        status = status::OutOfResources;
        return;
    }
    events_.Fire(ImageReceived, image, association, status);
}

void DicomServer::OnImageReceivedAsync(const CDispPtr<DicomConnection>& connection, const CDispPtr<DicomImage>& image) {
    events_.Fire(ImageReceivedAsync, connection, image);
}

}  // namespace halvane
