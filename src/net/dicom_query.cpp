#include "net/dicom_query.h"

#include <concepts>
#include <type_traits>
#include <utility>

#include "com/module_lock.h"
#include "data/host_text.h"
#include "frame/log.h"
#include "frame/query_root.h"
#include "frame/uids.h"
#include "frame/worker_thread.h"
#include "net/move_destination.h"
#include "net/query_text.h"
#include "net/retrieval.h"
#include "net/security_provider.h"

namespace halvane {
namespace {

const char* ServiceName(CommandField request) {
    switch (request) {
        case CommandField::CGetRequest:
            return "C-GET";
        case CommandField::CMoveRequest:
            return "C-MOVE";
        default:
            return "C-FIND";
    }
}

/// The images of a C-GET come back on its own association, with the roles reversed (PS3.4 section C.4.3).
void ProposeStorage(CPresCxtList& contexts, std::string_view transferSyntaxes) {
    for (const std::string& sopClass : GetAbstractSyntaxList()) {
        contexts.AddAbstractSyntax(sopClass, transferSyntaxes);
        if (sopClass != uid::Verification) {
            contexts.ProposeProviderRole(sopClass);
        }
    }
}

/// Releases the association, and returns the final response.
DimseMessage Run(CAssociationSocketOut& association, DimseMessage request, const QueryHandlers& handlers = {}) {
    association.SendRequest(request, request.SOPClass());
    DimseMessage response = CollectResponses(association, request, handlers);
    association.ReleaseAssociation();
    return response;
}

/// True unless the request succeeded, had warnings or was cancelled (PS3.7 annex C).
bool IsFailure(std::uint16_t value) {
    return value != status::Success && !status::IsWarning(value) && value != status::Cancel;
}

/// Whether it was logged.
bool LogIfNotSuccess(const CAssociationSocketOut& association, const DimseMessage& request,
                     const DimseMessage& response) {
    if (response.Status() == status::Success) {
        return false;
    }
    LogAssocPrintf(association.Number(), Direction::In, LogLevel::Errors, "%s SCP returned error status %X",
                   ServiceName(request.Field()), response.Status());
    return true;
}

/// A C-FIND or C-GET that fails still gives the host what has arrived, so the log is all that tells.
void RunAndLogFailure(CAssociationSocketOut& association, const DimseMessage& request, const QueryHandlers& handlers) {
    LogIfNotSuccess(association, request, Run(association, request, handlers));
}

void LogRetrieved(const CAssociationSocketOut& association, const DimseMessage& response) {
    LogPrintf(association.Number(), LogLevel::Details, "%i DicomImages retrieved",
              response.command->GetUS(tag::NumberOfCompletedSubOperations));
}

/// The peer's counts say how many of the images that the host lacks it failed to send.
void LogMoveOutcome(const CAssociationSocketOut& association, const DimseMessage& request,
                    const DimseMessage& response) {
    const CMessage& command = *response.command;
    if (LogIfNotSuccess(association, request, response)) {
        LogAssocPrintf(association.Number(), Direction::In, LogLevel::Errors,
                       "Sub-operations: %i completed, %i failed, %i with warnings",
                       command.GetUS(tag::NumberOfCompletedSubOperations),
                       command.GetUS(tag::NumberOfFailedSubOperations),
                       command.GetUS(tag::NumberOfWarningSubOperations));
    }
    LogRetrieved(association, response);
}

CDispPtr<DicomDataSets> RunFind(CAssociationSocketOut& association, const DimseMessage& request) {
    auto matches = Make<DicomDataSets>();
    const auto keepMatch = [&](const DimseMessage& response) {
        if (response.dataSet) {
            matches->AddMessage(response.dataSet);
        }
    };
    RunAndLogFailure(association, request, {.onResponse = keepMatch});
    return matches;
}

/// Raises unless every image was moved.
std::uint16_t RunMove(CAssociationSocketOut& association, const DimseMessage& request) {
    const DimseMessage response = Run(association, request);
    if (response.Status() != status::Success) {
        ThrowDicomError(Error::MoveFailed, response.Status());
    }
    LogRetrieved(association, response);
    return response.Status();
}

template <auto Part, auto Pointer>
struct PartAccess {
    using Type = std::remove_cvref_t<decltype(std::declval<DicomQuery>().*Part.*Pointer)>;

    static Type Read(DicomQuery& self) { return self.*Part.*Pointer; }
    static void Write(DicomQuery& self, const Type& value) { self.*Part.*Pointer = value; }
    // Text is kept exactly: in the code page, unless it is a key for which the identifier names a character set.
    static void WriteText(DicomQuery& self, const std::wstring& text) {
        if constexpr (std::same_as<Type, std::wstring>) {
            CheckKey(text);
            Write(self, text);
        } else {
            Write(self, HostTextToValue(text));
        }
    }
    static void WriteUpperCaseText(DicomQuery& self, const std::wstring& key) {
        Write(self, ToUpper(HostTextToValue(key)));
    }
};

}  // namespace

SmartPtr<CAssociationSocketOut> DicomQuery::Open(CommandField request) const {
    auto association = Make<CAssociationSocketOut>();
    const std::string sopClass = QueryRootToSOPClass(keys_.root, request);
    const auto contexts = Make<CPresCxtList>();
    contexts->AddAbstractSyntax(request == CommandField::CFindRequest ? SOPClassFamily(sopClass) : sopClass,
                                transferSyntaxes_);
    if (request == CommandField::CGetRequest) {
        ProposeStorage(*contexts, transferSyntaxes_);
    }
    Peer peer = peer_;
    if (peer.useTLS) {
        peer.localCertificate = TakeCertificate(localCertificate_.Get().Get());
    }
    association->Open(peer, contexts, &remoteCertificate_);

    try {
        association->Contexts()->FindPresentationContext(sopClass);
    } catch (const DCM_Exception&) {
        ThrowDicomError(Error::QueryRootNotAccepted, ServiceName(request), keys_.root);
    }
    return association;
}

DimseMessage DicomQuery::MakeRequest(CommandField request, SmartPtr<CMessage> identifier) const {
    return MakeQueryRequest(request, QueryRootToSOPClass(keys_.root, request), std::move(identifier));
}

DimseMessage DicomQuery::MakeRetrieveRequest(CommandField request, std::string_view destination) const {
    DimseMessage message = MakeRequest(request, BuildRetrieveIdentifier(keys_));
    message.command->AddString(tag::MoveDestination, destination);
    return message;
}

CDispPtr<DicomDataSet> DicomQuery::QueryDataSet() const {
    return Make<DicomDataSet>(BuildIdentifier(keys_));
}

CDispPtr<DicomDataSets> DicomQuery::DoQuery() const {
    CheckRootAndLevel(keys_);
    const auto association = Open(CommandField::CFindRequest);
    return RunFind(*association, MakeRequest(CommandField::CFindRequest, BuildIdentifier(keys_)));
}

CDispPtr<DicomDataSets> DicomQuery::DoRawQuery(const UncheckedDataSet& identifier) const {
    const auto association = Open(CommandField::CFindRequest);
    const CDispPtr<DicomDataSet> dataSet = ObjectArgument<DicomDataSet>(identifier.object.Get());
    return RunFind(*association, MakeRequest(CommandField::CFindRequest, dataSet->Message()));
}

CDispPtr<DicomImages> DicomQuery::GetImages() const {
    const auto association = Open(CommandField::CGetRequest);
    auto images = Make<DicomImages>();
    const auto keepImage = [&](const DimseMessage& store) {
        images->AddImage(DicomImage::FromReceived(store.dataSet));
    };
    RunAndLogFailure(*association, MakeRetrieveRequest(CommandField::CGetRequest, Trim(peer_.callingAE)),
                     {.onImage = keepImage});
    return images;
}

CDispPtr<DicomImages> DicomQuery::GetUsingMove() const {
    // First, so that a script which is refused the network opens no port.
    const auto association = Open(CommandField::CMoveRequest);
    const DimseMessage request = MakeRetrieveRequest(CommandField::CMoveRequest, destination_);
    const PendingMove move(static_cast<std::uint16_t>(receivePort_), request.MessageID());
    // Even without the port: whoever holds it gets the images.
    const DimseMessage response = Run(*association, request);
    // Each image that arrived has been acknowledged to the peer, which may then delete it, so it goes to the host
    // whatever the final status says of the others.
    if (move.Images()->Items().GetSize() == 0 && IsFailure(response.Status())) {
        ThrowDicomError(Error::MoveFailed, response.Status());
    }
    if (!move.IsListening()) {
        ThrowDicomError(Error::MovePortUnavailable);
    }
    LogMoveOutcome(*association, request, response);
    return move.Images();
}

long DicomQuery::MoveSync() const {
    const auto association = Open(CommandField::CMoveRequest);
    return RunMove(*association, MakeRetrieveRequest(CommandField::CMoveRequest, destination_));
}

void DicomQuery::MoveImages() const {
    const auto association = Open(CommandField::CMoveRequest);
    const DimseMessage request = MakeRetrieveRequest(CommandField::CMoveRequest, destination_);
    WorkerThread([running = ModuleLock(), association, request] {
        try {
            RunMove(*association, request);
        } catch (const DCM_Exception&) {
            // It was logged when it was raised, and there is nobody else to tell.
        }
    }).Detach();
}

template <auto Pointer>
Member DicomQuery::PeerField(DISPID id, const char* name, const char* help) {
    using Access = PartAccess<&DicomQuery::peer_, Pointer>;
    if constexpr (std::same_as<typename Access::Type, std::string>) {
        return Property<&Access::Read, &Access::WriteText>(id, name, help);
    } else {
        return Property<&Access::Read, &Access::Write>(id, name, help);
    }
}

template <auto Pointer>
Member DicomQuery::KeyField(DISPID id, const char* name, const char* help) {
    using Access = PartAccess<&DicomQuery::keys_, Pointer>;
    return Property<&Access::Read, &Access::WriteText>(id, name, help);
}

template <auto Pointer>
Member DicomQuery::UpperCaseKeyField(DISPID id, const char* name, const char* help) {
    using Access = PartAccess<&DicomQuery::keys_, Pointer>;
    return Property<&Access::Read, &Access::WriteUpperCaseText>(id, name, help);
}

const ClassDescription& DicomQuery::Class() {
    static const ClassDescription description{
        "DicomQuery",
        ClassNumber::DicomQuery,
        "An object to query information and retrieve images from DICOM servers",
        {
            PeerField<&Peer::callingAE>(1, "CallingAE", "This application's own AE title"),
            PeerField<&Peer::calledAE>(2, "CalledAE", "The provider's AE title"),
            PeerField<&Peer::node>(3, "Node", "The provider's host name or address"),
            PeerField<&Peer::port>(4, "Port", "The provider's TCP port"),
            PeerField<&Peer::useTLS>(502, "UseTLS", "Whether associations are opened over TLS"),
            Field<&DicomQuery::localCertificate_>(503, "LocalCertificate",
                                                  "The certificate for a TLS server that asks for one"),
            Get<&DicomQuery::RemoteCertificate>(501, "RemoteCertificate",
                                                "The provider's certificate in the last TLS association"),
            Field<&DicomQuery::transferSyntaxes_>(203, "TransferSyntaxes",
                                                  "The transfer syntaxes to propose in place of the configured ones"),
            HostTextField<&DicomQuery::destination_>(12, "Destination", "The AE title to which images are moved"),
            Field<&DicomQuery::receivePort_>(202, "ReceivePort", "The port on which GetUsingMove receives images"),

            UpperCaseKeyField<&QueryKeys::root>(
                9, "Root", "PATIENT, STUDY or PATIENT/STUDY; for raw queries also WORKLIST or GP-WORKLIST"),
            UpperCaseKeyField<&QueryKeys::level>(10, "Level", "PATIENT, STUDY, SERIES or IMAGE"),
            KeyField<&QueryKeys::name>(5, "Name", "The Patient's Name to match"),
            KeyField<&QueryKeys::patientId>(6, "PatientID", "The Patient ID to match"),
            KeyField<&QueryKeys::sex>(11, "Sex", "The Patient's Sex to match"),
            KeyField<&QueryKeys::dateOfBirth>(14, "DateOfBirth", "The Patient's Birth Date to match, as DICOM text"),
            KeyField<&QueryKeys::studyDate>(101, "StudyDate",
                                            "The Study Date or range of dates to match, as DICOM text"),
            KeyField<&QueryKeys::studyUid>(7, "StudyUID", "The Study Instance UID to match"),
            KeyField<&QueryKeys::seriesUid>(8, "SeriesUID", "The Series Instance UID to match"),
            KeyField<&QueryKeys::instanceUid>(13, "InstanceUID", "The SOP Instance UID of the image to retrieve"),

            Method<&DicomQuery::QueryDataSet>(206, "QueryDataSet", "The identifier that DoQuery would send"),
            Method<&DicomQuery::DoQuery>(16, "DoQuery",
                                         "Returns the matches of a C-FIND; a failure status is only logged"),
            Method<&DicomQuery::DoRawQuery>(19, "DoRawQuery", {"QueryDataSet"},
                                            "DoQuery with an identifier of the host's own"),
            Method<&DicomQuery::GetImages>(18, "GetImages",
                                           "Returns the images of a C-GET; a failure status is only logged"),
            Method<&DicomQuery::GetUsingMove>(
                201, "GetUsingMove",
                "Returns the images of a C-MOVE to ReceivePort; a failure status raises only when none arrived"),
            Method<&DicomQuery::MoveSync>(205, "MoveSync", "Runs a C-MOVE to Destination and returns its final status"),
            Method<&DicomQuery::MoveImages>(17, "MoveImages",
                                            "Starts a C-MOVE to Destination and does not wait for it"),

            Field<&DicomQuery::hostTag_>(204, "Tag", "Any value of the host's own"),
            ObjectTypeProperty(15),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
