/*
 * Carries out what a host tells a connection to do, and lists these functions with their dispatch
 * ids. Those that start an operation collect what it needs on the calling thread, such as options,
 * messages and an action, and the body later gets just the ConnectionState besides. Find, Get and
 * Move share StartQuery, and SendImages is SendModifiedImages without a modifier. Wait,
 * SetQuality, Cancel, Abort and CheckForEvents start no operation here, and the last three do not
 * call Wait first.
 */
#include <string>
#include <utility>

#include "data/host_text.h"
#include "frame/consent.h"
#include "frame/log.h"
#include "net/connection_arguments.h"
#include "net/connection_members.h"
#include "net/operation_runner.h"
#include "net/operations.h"
#include "net/security_provider.h"

// A method that starts an operation makes its checks, waits for the operation before, and gives the runner a body that
// owns the arguments.

namespace halvane {
namespace {

// Empty when the shown request has no command. An empty optional equals no command, so == tests
// fail and != tests hold, which the checks below rely on.
std::optional<CommandField> RequestField(DicomConnection& self) {
    return self.State().ShownRequest().field;
}

// Called after Wait, because the operation before may be the SetDestination that opens the
// association. Asked earlier, it could raise NoAssociationOpen for one that is still being opened.
void RequireOutgoing(DicomConnection& self) {
    if (!self.State().Outgoing()) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
}

/// Waits as ever, unless the peer has cancelled the request. It may also do so during the wait.
bool WaitUnlessCancelled(DicomConnection& self) {
    if (!self.State().IsCancelled()) {
        self.Runner().Wait();
    }
    return !self.State().IsCancelled();
}

/// A C-MOVE goes on without its destination, since its requester is still owed a final status.
void CloseDestination(ConnectionState& state) {
    if (!state.Incoming() && state.Outgoing()) {
        state.EndRequest();
    }
    state.CloseOutgoing();
}

void SendVerify(DicomConnection& self) {
    CheckScriptSafety(ScriptOperation::Network);
    LogAssocText(self.AssociationNumber(), Direction::Out, LogLevel::Details, "SendVerify");
    self.Runner().Wait();
    RequireOutgoing(self);
    self.Runner().Start({
        .action = self.NewAction("Sendverify"),
        .body = [options = self.Options()](ConnectionState& state) { DoVerify(state, options); },
        .hasResponses = true,
    });
}

void SendModifiedImages(DicomConnection& self, const Variant& images, IDispatch* modifierObject) {
    CheckScriptSafety(ScriptOperation::Network);
    if (RequestField(self) == CommandField::CFindRequest) {
        ThrowDicomError(Error::SendImagesNotValid);
    }
    // A cancelled request ends the call without an error and without an operation.
    if (!WaitUnlessCancelled(self)) {
        return;
    }
    const CDispPtr<DicomDataSet> modifier = TryObjectArgument<DicomDataSet>(modifierObject);
    // Asked after the wait, when an earlier SetDestination has ended. Images that do not go to a
    // destination need no outgoing association.
    if (self.State().SendsToDestination() && !self.State().Outgoing()) {
        // The requester of a C-MOVE whose destination could not be reached is still owed the count of every image.
        if (self.State().Incoming()) {
            CountUnsentImages(self.State(), ImageSourcesFrom(images), modifier ? modifier->Message().Get() : nullptr);
        }
        ThrowDicomError(Error::NoAssociationOpen);
    }
    // ImageSourcesFrom runs here, on the caller's thread, while the sources it returns are left
    // for the body. The modifier is captured as an object, which keeps it alive until then; its
    // message is asked for when the body runs.
    self.Runner().Start({
        .action = self.NewAction("SendImages"),
        .body =
            [sources = ImageSourcesFrom(images), modifier, options = self.Options()](ConnectionState& state) {
                HandleImages(state, sources, modifier ? modifier->Message().Get() : nullptr, options);
            },
        .hasResponses = true,
    });
}

void SendImages(DicomConnection& self, const Variant& images) {
    SendModifiedImages(self, images, nullptr);
}

void StartQuery(DicomConnection& self, const char* name, QueryRetrieve query,
                const CDispPtr<DicomDataSet>& identifier) {
    CheckScriptSafety(ScriptOperation::Network);
    self.Runner().Wait();
    RequireOutgoing(self);
    // Find, GetImages and Move leave the identifier unset for this line to fill. The query then
    // holds the message, so the body needs no data set object.
    query.identifier = ObjectArgument<DicomDataSet>(identifier.Get())->Message();
    self.Runner().Start({
        .action = self.NewAction(name),
        .body = [query, options = self.Options()](ConnectionState& state) { DoQueryRetrieve(state, query, options); },
        .hasResponses = true,
    });
}

void Find(DicomConnection& self, const std::string& root, const CDispPtr<DicomDataSet>& identifier) {
    StartQuery(self, "Find", {.field = CommandField::CFindRequest, .root = root}, identifier);
}

void GetImages(DicomConnection& self, const std::string& root, const CDispPtr<DicomDataSet>& identifier) {
    StartQuery(self, "Get", {.field = CommandField::CGetRequest, .root = root}, identifier);
}

void Move(DicomConnection& self, const std::string& root, const std::wstring& destination,
          const CDispPtr<DicomDataSet>& identifier) {
    StartQuery(self, "Move",
               {.field = CommandField::CMoveRequest, .root = root, .moveDestination = HostTextToValue(destination)},
               identifier);
}

void SendData(DicomConnection& self, IDispatch* data, long status) {
    CheckScriptSafety(ScriptOperation::Network);
    if (RequestField(self) != CommandField::CFindRequest && !self.State().ShownRequest().IsNormalised()) {
        ThrowDicomError(Error::SendDataNotValid);
    }
    self.Runner().Wait();
    // The status keeps its low 16 bits: 65280 and -256 both become 0xFF00, so a script whose
    // &HFF00 is a signed 16-bit number gets the same result. Null data gives an empty list, which
    // leaves DoSendData with the status alone.
    self.Runner().Start({
        .action = self.NewAction("SendData"),
        .body = [dataSets = DataSetsFrom(data),
                 status](ConnectionState& state) { DoSendData(state, dataSets, static_cast<std::uint16_t>(status)); },
        .hasResponses = true,
    });
}

void SendStatus(DicomConnection& self, long status) {
    CheckScriptSafety(ScriptOperation::Network);
    LogAssocPrintf(self.AssociationNumber(), Direction::Out, LogLevel::Details, "SendStatus : %X", status);
    if (!self.State().Incoming()) {
        ThrowDicomError(Error::SendStatusNotValid);
    }
    if (WaitUnlessCancelled(self)) {
        self.Runner().Start({
            .action = self.NewAction("SendStatus"),
            .body = [status](ConnectionState& state) { DoSendStatus(state, static_cast<std::uint16_t>(status)); },
        });
    }
}

void SaveImage(DicomConnection& self, DicomImage& image, const Variant& destination, bool isPart10,
               const std::optional<Variant>& transferSyntax, const std::optional<Variant>& quality) {
    CheckScriptSafety(ScriptOperation::FileWrite);
    self.Runner().FixMode();
    self.Runner().Wait();
    const StoreOptions options = StoreOptions::FromHost(isPart10, transferSyntax, quality);
    // A stream or field is the host's own object, so callsHost is set for it, but not for a text,
    // which names a file.
    self.Runner().Start({
        .action = self.NewAction("SaveImage"),
        .body =
            [message = image.Message(), destination, options](ConnectionState& state) {
                // Zero comes first, so a write that throws leaves 0 and not the count of an
                // earlier save. BytesSent shows this number while there is no sending association.
                state.SetBytesSaved(0);
                state.SetBytesSaved(WriteToDestination(*message, destination, options));
            },
        .isLocal = true,
        .callsHost = destination.Object() != nullptr,
    });
}

void ReadURL(DicomConnection& self, const Variant& url) {
    self.Runner().FixMode();
    self.Runner().Wait();
    // NamesFrom runs before the operation starts, so a wrong argument is raised straight to the
    // caller and not from the body.
    self.Runner().Start({
        .action = self.NewAction("ReadURL"),
        .body = [urls = NamesFrom(url)](ConnectionState& state) { DoReadURL(state, urls); },
        .hasResponses = true,
    });
}

void SetQuality(DicomConnection& self, const std::string& transferSyntax, const Variant& quality) {
    self.Runner().Wait();
    // Looked up after the wait, as SetDestination may still have been opening it. The quality is
    // then set directly, without an operation.
    const SmartPtr<CAssociationSocket> association = self.State().SendingAssociation();
    if (!association) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
    association->SetQuality(transferSyntax, quality);
}

void Wait(DicomConnection& self) {
    self.Runner().Wait();
}

void Cancel(DicomConnection& self) {
    // There is no Wait here, since the operation to be cancelled would have ended before the
    // request was made.
    self.State().RequestCancel();
}

void Abort(DicomConnection& self, short reason, short source) {
    // The host gives the reason first and the source second, the reverse of their order in the
    // struct, so the names keep them from being swapped. Each is cut to one byte: 257 becomes 1.
    self.Runner().Abort({.source = static_cast<std::uint8_t>(source), .reason = static_cast<std::uint8_t>(reason)});
}

void CheckForEvents(DicomConnection& self) {
    self.Runner().CheckForEvents();
}

}  // namespace

void SetDestination(DicomConnection& self, const HostName& node, long port, const HostName& callingAE,
                    const HostName& calledAE) {
    CheckScriptSafety(ScriptOperation::Network);
    // In DICOM, C-FIND and C-GET are answered on the association they came in on, so neither has a
    // use for a destination. A C-MOVE has.
    if (RequestField(self) == CommandField::CFindRequest || RequestField(self) == CommandField::CGetRequest) {
        ThrowDicomError(Error::SetDestinationNotValid);
    }
    self.Runner().FixMode();
    self.Runner().Wait();
    // The association may be opened on another thread, which must not call the host's certificate object.
    CertificateContext certificate = self.UseTLS() ? TakeCertificate(self.LocalCertificate().Get().Get()) : nullptr;
    // The body may run after this call has returned, so it gets strings of its own, and the
    // connection's settings as they are now.
    const ConnectionState::Destination destination{
        .peer = {std::string(Trim(node.text)), port, std::string(Trim(callingAE.text)),
                 std::string(Trim(calledAE.text)), self.UseTLS(), std::move(certificate)},
        .changeLossyUIDs = self.ChangeLossyUIDs(),
        .awaitEventStatus = self.Runner().Mode() == hvConnectionMode::NoSync,
    };
    self.Runner().Start({
        .action = self.NewAction("SetDestination"),
        .body = [destination](ConnectionState& state) { state.OpenDestination(destination); },
    });
}

void Close(DicomConnection& self) {
    // Allowed without an incoming request, or with a C-MOVE, whose destination is the association
    // to be closed.
    if (RequestField(self) && RequestField(self) != CommandField::CMoveRequest) {
        ThrowDicomError(Error::CloseNotAllowed);
    }
    self.Runner().Wait();
    Operation close{.action = self.NewAction("Close"), .body = &CloseDestination};
    // Asked after the wait, so an abort or a cancel that came during the last operation counts
    // too.
    if (self.Runner().WasAborted() || self.State().IsCancelled()) {
        self.Runner().TryStart(std::move(close));
    } else {
        self.Runner().Start(std::move(close));
    }
}

// Hosts that bind early keep the numbers, so an id must not change once it is in use. The ids
// share one space with those of ConnectionProperties: 17 is Destination there and 18 is SendData
// here. A new member needs a number that is free in both lists.
std::vector<Member> ConnectionMethods() {
    return {
        Method<&SendData>(18, "SendData", {"Data", "Status"}, "Answers the incoming request with data sets"),
        Method<&SendStatus>(20, "SendStatus", {"Status"}, "Answers the incoming request with a status"),
        Method<&SetDestination>(21, "SetDestination", {"Node", "Port", "CallingAE", "CalledAE"},
                                "Opens an association to a peer"),
        Method<&Wait>(22, "Wait", "Returns when the last operation has ended"),
        Method<&Close>(23, "Close", "Releases the association that SetDestination has opened"),
        Method<&SendVerify>(24, "SendVerify", "Sends a C-ECHO"),
        Method<&Find>(109, "Find", {"Root", "dataset"}, "Sends a C-FIND; the matches become ReturnedDataSets"),
        Method<&SendImages>(112, "SendImages", {"Images"}, "Sends images, files, a stream or a database field"),
        Method<&SaveImage>(113, "SaveImage", {"Image", "Destination", "isPart10", "TransferSyntax", "Quality"},
                           "Writes an image to a file, a stream or a database field"),
        Method<&GetImages>(119, "Get", {"Root", "dataset"}, "Sends a C-GET; the images become ReturnedImages"),
        Method<&Move>(120, "Move", {"Root", "Destination", "dataset"}, "Sends a C-MOVE"),
        Method<&Cancel>(121, "Cancel", "Cancels the running Find, Get, Move or ReadURL"),
        Method<&SetQuality>(122, "SetQuality", {"TransferSyntax", "Quality"},
                            "Sets the quality of a compression for the rest of the association"),
        Method<&Abort>(123, "Abort", {"Reason", "Source"}, "Aborts the association"),
        Method<&CheckForEvents>(202, "CheckForEvents", "Answers an N-EVENT-REPORT that is waiting"),
        Method<&ReadURL>(508, "ReadURL", {"URL"}, "Reads one or more URLs into ReturnedImages"),
        Method<&SendModifiedImages>(509, "SendModifiedImages", {"Images", "Modifier"},
                                    "Puts the modifier's attributes into each image, and sends it"),
    };
}

}  // namespace halvane
