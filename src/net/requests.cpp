#include "frame/error.h"
#include "frame/query_root.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "net/operations.h"
#include "net/retrieval.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

QueryHandlers RecordMatches(Conversation& conversation) {
    conversation.ResetReturnedDataSets();
    return {.onResponse = [&](const DimseMessage& response) {
        if (response.dataSet) {
            conversation.AddDataSet(response.command, response.dataSet);
        } else {
            conversation.AddResponse(response.command);
        }
    }};
}

QueryHandlers RecordImages(Conversation& conversation) {
    conversation.ResetReturnedImages();
    return {.onResponse = [&](const DimseMessage& response) { conversation.AddResponse(response.command); },
            .onImage = [&](const DimseMessage& store) { conversation.AddImage(store.command, store.dataSet); }};
}

}  // namespace

SmartPtr<CAssociationSocketOut> RequireOutgoing(const Conversation& conversation) {
    auto outgoing = conversation.Outgoing();
    if (!outgoing) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
    return outgoing;
}

void DoVerify(Conversation& conversation, const SendingOptions& options) {
    const auto outgoing = RequireOutgoing(conversation);
    DimseMessage request = MakeEchoRequest();
    outgoing->SendRequest(request, uid::Verification, options.preference);
    const DimseMessage response = outgoing->ReceiveReply();
    RequireResponse(*outgoing, request, response);
    conversation.AddResponse(response.command);
}

void DoQueryRetrieve(Conversation& conversation, const QueryRetrieve& query, const SendingOptions& options) {
    const auto outgoing = RequireOutgoing(conversation);
    const std::string sopClass = QueryRootToSOPClass(query.root, query.field);
    const bool isMove = query.field == CommandField::CMoveRequest;
    DimseMessage request = MakeQueryRequest(query.field, sopClass, query.identifier);
    if (isMove) {
        request.command->AddString(tag::MoveDestination, query.moveDestination);
    }

    conversation.RegisterMessageID(request.MessageID());
    const ScopeExit unregister([&] { conversation.UnregisterMessageID(request.MessageID()); });
    outgoing->SendRequest(request, sopClass, options.preference);

    outgoing->SetReceiveTimeout(!isMove || GetRegFlag("MoveTimesOut", true));
    const ScopeExit limitAgain([&] { outgoing->SetReceiveTimeout(true); });
    QueryHandlers handlers =
        query.field == CommandField::CGetRequest ? RecordImages(conversation) : RecordMatches(conversation);
    handlers.wantsCancel = [&] { return conversation.TakeCancelRequest(); };
    CollectResponses(*outgoing, request, handlers);
}

}  // namespace halvane
