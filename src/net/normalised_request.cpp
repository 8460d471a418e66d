#include "net/normalised_request.h"

#include <utility>
#include <vector>

#include "data/host_text.h"
#include "frame/consent.h"
#include "frame/settings.h"
#include "net/connection_members.h"
#include "net/operation_runner.h"
#include "net/operations.h"
#include "net/retrieval.h"
#include "net/unchecked_data_set.h"
#include "pixel/new_uid.h"

namespace halvane {
namespace {

using enum CommandField;

// The operation

/// Whether the command names an affected instance, where the others name a requested one.
bool NamesAffectedInstance(CommandField field) {
    return field == NCreateRequest || field == NEventReportRequest;
}

bool TravelsOnIncoming(const ConnectionState& state, CommandField field) {
    return field == NEventReportRequest && state.Incoming();
}

void AddAttributeIdentifiers(CMessage& command, const CMessage& wanted) {
    std::vector<Tag> tags;
    for (const SmartPtr<CDataElement>& element : wanted.Snapshot()) {
        tags.push_back(element->GetTag());
    }
    command.AddBinary<Tag>(tag::AttributeIdentifierList, tags);
}

DimseMessage MakeMessage(const NormalisedRequest& request) {
    DimseMessage message;
    CMessage& command = *message.command;
    command.AddUS(tag::CommandField, static_cast<std::uint16_t>(request.field));
    command.AddUS(tag::MessageID, NextMessageID());
    if (request.field == NActionRequest) {
        command.AddUS(tag::ActionTypeID, request.typeId);
    } else if (request.field == NEventReportRequest) {
        command.AddUS(tag::EventTypeID, request.typeId);
    }

    if (NamesAffectedInstance(request.field)) {
        command.AddString(tag::AffectedSOPClassUID, request.sopClass);
        if (!request.instance.empty()) {
            command.AddString(tag::AffectedSOPInstanceUID, request.instance);
        }
    } else {
        command.AddString(tag::RequestedSOPClassUID, request.sopClass);
        command.AddString(tag::RequestedSOPInstanceUID, request.instance);
    }

    if (request.dataSet && request.dataSet->GetElementCount() > 0) {
        if (request.field == NGetRequest) {
            AddAttributeIdentifiers(command, *request.dataSet);
        } else {
            message.dataSet = request.dataSet;
        }
    }
    return message;
}

struct Route {
    std::string abstractSyntax;
    ContextPreference preference;
};

DimseMessage Exchange(const ConnectionState& state, DimseMessage& request, const Route& route) {
    if (TravelsOnIncoming(state, request.Field())) {
        return state.Incoming()->ExchangeEventReport(request, route.abstractSyntax, route.preference);
    }
    const auto outgoing = RequireOutgoing(state);
    outgoing->SendRequest(request, route.abstractSyntax, route.preference);
    return outgoing->ReceiveReply();
}

/// A message of the wrong kind is recorded too, before it is raised.
void RecordResponse(ConnectionState& state, const DimseMessage& request, const DimseMessage& response) {
    const SmartPtr<CAssociationSocket> association =
        TravelsOnIncoming(state, request.Field()) ? state.MainAssociation() : state.Outgoing();
    state.Results().SetDataSet(response.dataSet);
    try {
        RequireResponse(*association, request, response);
    } catch (const DCM_Exception&) {
        state.AddResponse(response.command);
        throw;
    }
    state.AddResponse(response.command);
}

void DoNOperation(ConnectionState& state, NormalisedRequest request, const Route& route) {
    const bool isNamedHere = NamesAffectedInstance(request.field) && request.instance.empty() &&
                             GetRegFlag("KodakPrinterBugWorkAround", false);
    if (isNamedHere) {
        request.instance = NewUID();
    }
    state.Results().SetInstanceUID(request.instance);

    DimseMessage message = MakeMessage(request);
    const DimseMessage response = Exchange(state, message, route);
    if (!isNamedHere) {
        state.Results().SetInstanceUID(response.command->GetString(tag::AffectedSOPInstanceUID));
    }
    RecordResponse(state, message, response);
}

const char* ActionName(CommandField field) {
    // clang-format off
    switch (field) {
        case NGetRequest:    return "NGet";
        case NSetRequest:    return "NSet";
        case NActionRequest: return "NAction";
        case NCreateRequest: return "NCreate";
        case NDeleteRequest: return "NDelete";
        default:             return "NEventReport";
    }
    // clang-format on
}

// The methods

/// Anything but a data set or an image counts as none.
SmartPtr<CMessage> OptionalMessage(const UncheckedDataSet& argument) {
    const CDispPtr<DicomDataSet> dataSet = TryObjectArgument<DicomDataSet>(argument.object.Get());
    return dataSet ? dataSet->Message() : nullptr;
}

// The UIDs go into the command.

template <CommandField Request>
void Untyped(DicomConnection& self, const std::wstring& sopClass, const std::wstring& instance,
             const UncheckedDataSet& dataSet) {
    StartNormalised(self, {Request, HostTextToValue(sopClass), HostTextToValue(instance), 0, OptionalMessage(dataSet)});
}

template <CommandField Request>
void Typed(DicomConnection& self, const std::wstring& sopClass, const std::wstring& instance, short typeId,
           const UncheckedDataSet& dataSet) {
    StartNormalised(self, {Request, HostTextToValue(sopClass), HostTextToValue(instance),
                           static_cast<std::uint16_t>(typeId), OptionalMessage(dataSet)});
}

void NDelete(DicomConnection& self, const std::wstring& sopClass, const std::wstring& instance) {
    StartNormalised(self, {NDeleteRequest, HostTextToValue(sopClass), HostTextToValue(instance)});
}

}  // namespace

void StartNormalised(DicomConnection& connection, const NormalisedRequest& request) {
    CheckScriptSafety(ScriptOperation::Network);
    connection.Runner().Wait();
    if (!TravelsOnIncoming(connection.State(), request.field)) {
        RequireOutgoing(connection.State());
    }
    if (request.field == NSetRequest && !request.dataSet) {
        ThrowDicomError(Error::InvalidObjectType, "DicomDataSet or DicomImage");
    }
    connection.State().Results().SetInstanceUID(request.instance);

    const std::string metaClass = connection.State().MetaSOPClass();
    const Route route{metaClass.empty() ? request.sopClass : metaClass, connection.Options().preference};
    Operation operation{
        .action = connection.NewAction(ActionName(request.field)),
        .body = [request, route](ConnectionState& state) { DoNOperation(state, request, route); },
        .hasResponses = true,
    };
    if (request.field == NEventReportRequest) {
        connection.Runner().RunNow(std::move(operation));
    } else {
        connection.Runner().Start(std::move(operation));
    }
}

std::vector<Member> NormalisedMethods() {
    return {
        Method<&Untyped<NGetRequest>>(104, "NGet", {"classUID", "InstanceUID", "dataset"},
                                      "Sends an N-GET for the attributes that the data set holds, or else for all"),
        Method<&Untyped<NCreateRequest>>(105, "NCreate", {"classUID", "InstanceUID", "dataset"},
                                         "Sends an N-CREATE; the new instance becomes LastInstanceUID"),
        Method<&Untyped<NSetRequest>>(106, "NSet", {"classUID", "InstanceUID", "dataset"}, "Sends an N-SET"),
        Method<&NDelete>(107, "NDelete", {"classUID", "InstanceUID"}, "Sends an N-DELETE"),
        Method<&Typed<NActionRequest>>(108, "NAction", {"classUID", "InstanceUID", "Action", "dataset"},
                                       "Sends an N-ACTION"),
        Method<&Typed<NEventReportRequest>>(203, "NEventReport", {"classUID", "InstanceUID", "EventID", "dataset"},
                                            "Sends an N-EVENT-REPORT and waits for its response, in every mode"),
    };
}

}  // namespace halvane
