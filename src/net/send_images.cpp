#include <exception>

#include "frame/error.h"
#include "frame/log.h"
#include "net/operations.h"
#include "net/responses.h"
#include "net/retrieval.h"
#include "net/thread_trace.h"
#include "pixel/new_uid.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// A batch that fits into what remains continues the counts, so that one retrieval can be sent in several.
void BeginBatch(SubOperations& counts, std::size_t size) {
    if (counts.remaining < static_cast<long>(size)) {
        counts.remaining = static_cast<long>(size);
        counts.completed = 0;
        counts.failed = 0;
        counts.warning = 0;
    }
}

void AddFailedInstance(CMessage& failures, const std::string& instance) {
    const std::string earlier = failures.GetString(tag::FailedSOPInstanceUIDList);
    failures.AddString(tag::FailedSOPInstanceUIDList, earlier.empty() ? instance : earlier + '\\' + instance);
}

/// Takes one from what remains, and returns the counts.
SubOperations& CountOneDone(Conversation& conversation) {
    SubOperations& counts = conversation.Counts();
    if (counts.remaining > 0) {
        --counts.remaining;
    }
    return counts;
}

/// An image that could not be read has no instance to list.
void CountFailure(Conversation& conversation, const std::string& instance) {
    ++conversation.Counts().failed;
    if (!instance.empty()) {
        AddFailedInstance(*conversation.Failures(), instance);
    }
}

void CountSubOperation(Conversation& conversation, const DimseMessage& request, std::uint16_t result) {
    SubOperations& counts = CountOneDone(conversation);
    if (result == status::Success) {
        ++counts.completed;
    } else if (status::IsWarning(result)) {
        ++counts.warning;
    } else {
        CountFailure(conversation, request.dataSet->GetString(tag::SOPInstanceUID));
    }
}

/// Coerces the image to another SOP class where that is the only way to send it.
CPresCxt ChooseContext(const CPresCxtList& contexts, CMessage& image, const SendingOptions& options) {
    try {
        return contexts.FindPresentationContext(image.GetString(tag::SOPClassUID), options.preference);
    } catch (const DCM_Exception& error) {
        if (error.Number() != Error::AbstractSyntaxNotNegotiated || options.coercionSOP.empty()) {
            throw;
        }
    }
    CPresCxt context = contexts.FindPresentationContext(options.coercionSOP, options.preference);
    image.AddString(tag::SOPClassUID, options.coercionSOP);
    image.AddString(tag::SOPInstanceUID, NewUID());
    return context;
}

DimseMessage PrepareStore(const CAssociationSocket& association, const SmartPtr<CMessage>& image,
                          const SendingOptions& options) {
    const CPresCxt context = ChooseContext(*association.Contexts(), *image, options);
    DimseMessage request = MakeStoreRequest(image);
    request.contextId = context.id;
    return request;
}

void RecordResponse(Conversation& conversation, CAssociationSocket& association, const DimseMessage& request,
                    const DimseMessage& response) {
    RequireResponse(association, request, response);
    CountSubOperation(conversation, request, response.Status());
    conversation.AddResponse(response.command);
}

/// A C-CANCEL that arrives here is passed over: nobody but the requester can cancel, and it does so only once.
template <class Receive>
DimseMessage SkipCancels(Receive receive) {
    DimseMessage message = receive();
    while (message.Field() == CommandField::CCancelRequest) {
        message = receive();
    }
    return message;
}

void StoreToDestination(Conversation& conversation, const SmartPtr<CMessage>& image, const SendingOptions& options) {
    const auto outgoing = RequireOutgoing(conversation);
    const DimseMessage request = PrepareStore(*outgoing, image, options);
    const bool isMove = IsServingMove(conversation);
    if (isMove) {
        request.command->AddString(tag::MoveOriginatorApplicationEntityTitle,
                                   conversation.Incoming()->Addresses().callingAE);
        request.command->AddUS(tag::MoveOriginatorMessageID, conversation.Request().MessageID());
    }
    outgoing->Send(request);
    RecordResponse(conversation, *outgoing, request, SkipCancels([&] { return outgoing->ReceiveReply(); }));
}

void StoreToRequester(Conversation& conversation, const SmartPtr<CMessage>& image, const SendingOptions& options) {
    const auto incoming = conversation.Incoming();
    const DimseMessage request = PrepareStore(*incoming, image, options);
    incoming->Send(request);
    const DimseMessage reply = incoming->Receive();
    if (reply.Field() != CommandField::CCancelRequest) {
        RecordResponse(conversation, *incoming, request, reply);
        return;
    }
    // The request lasts until the response that is still owed has been read.
    const ScopeExit finish([&] { FinishRequest(conversation); });
    AnswerCancel(conversation);
    RecordResponse(conversation, *incoming, request, SkipCancels([&] { return incoming->Receive(); }));
}

using Store = void (*)(Conversation&, const SmartPtr<CMessage>&, const SendingOptions&);

SmartPtr<CMessage> Prepared(const ImageSource& source, const CMessage* modifier) {
    SmartPtr<CMessage> image = source();
    if (modifier) {
        image->SetAttributes(modifier->Snapshot());
    }
    return image;
}

/// A sub-operation of a retrieval that fails, from reading the image to its response, is counted, and the others go on
/// (PS3.4 C.4.2.3, C.4.3.3). Returns the failure when it has also ended the association by which the images leave.
std::exception_ptr TrySubOperation(Store store, Conversation& conversation, const ImageSource& source,
                                   const CMessage* modifier, const SendingOptions& options,
                                   const SmartPtr<CAssociationSocket>& sending) {
    SmartPtr<CMessage> image;
    try {
        image = Prepared(source, modifier);
        store(conversation, image, options);
        return nullptr;
    } catch (...) {
        const DCM_Exception error = CurrentDicomError();
        const std::string instance = image ? image->GetString(tag::SOPInstanceUID) : std::string();
        LogAssocPrintf(sending->Number(), Direction::Out, LogLevel::Warnings, "Sub-operation for %s failed: %s",
                       image ? instance : std::string("an image that could not be read"), error.what());
        CountOneDone(conversation);
        CountFailure(conversation, instance);
        return sending->HasEnded() ? std::make_exception_ptr(error) : nullptr;
    }
}

}  // namespace

void HandleImages(Conversation& conversation, std::span<const ImageSource> images, const CMessage* modifier,
                  const SendingOptions& options) {
    TraceThread("HandleImages");
    TraceThread("IMAGES");
    if (conversation.IsCancelled()) {
        TraceThread("DicomImage send cancelled");
        return;
    }
    const bool isMove = IsServingMove(conversation);
    const bool toRequester = conversation.Incoming() && !isMove;
    const SmartPtr<CAssociationSocket> sending =
        toRequester ? SmartPtr<CAssociationSocket>(conversation.Incoming()) : RequireOutgoing(conversation);
    const Store store = toRequester ? StoreToRequester : StoreToDestination;
    const bool isRetrieval = IsServingRetrieval(conversation);

    BeginBatch(conversation.Counts(), images.size());
    // What ended the association, raised once every image has been counted.
    std::exception_ptr lost;
    for (const ImageSource& source : images) {
        if (!isRetrieval) {
            store(conversation, Prepared(source, modifier), options);
        } else if (std::exception_ptr failure =
                       TrySubOperation(store, conversation, source, modifier, options, sending);
                   !lost) {
            lost = std::move(failure);
        }
        // Nobody is left to count for.
        if (lost && toRequester) {
            break;
        }
        if (isMove) {
            DoSendStatus(conversation, status::Pending);
        }
        if (conversation.IsCancelled()) {
            break;
        }
    }
    if (lost) {
        std::rethrow_exception(lost);
    }
}

}  // namespace halvane
