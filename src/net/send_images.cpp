#include <exception>
#include <vector>

#include "data/part10.h"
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

/// What remains is at least the batch. The counts of a served retrieval cover its whole request, however many batches
/// the host sends it in and whether or not it gave the total first, since they are what its final response reports.
/// Other sending counts a batch that does not fit into what remains on its own.
void BeginBatch(Conversation& conversation, std::size_t size) {
    SubOperations& counts = conversation.Counts();
    if (counts.remaining >= static_cast<long>(size)) {
        return;
    }
    counts.remaining = static_cast<long>(size);
    if (!IsServingRetrieval(conversation)) {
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

void CountSubOperation(Conversation& conversation, const CMessage& image, std::uint16_t result) {
    SubOperations& counts = CountOneDone(conversation);
    if (result == status::Success) {
        ++counts.completed;
    } else if (status::IsWarning(result)) {
        ++counts.warning;
    } else {
        CountFailure(conversation, image.GetString(tag::SOPInstanceUID));
    }
}

/// The accepted contexts for the image's class. The image is coerced to another SOP class where that is the only way to
/// send it.
std::vector<CPresCxt> ContextsFor(const CPresCxtList& contexts, CMessage& image, const SendingOptions& options) {
    try {
        return contexts.AcceptedContexts(image.GetString(tag::SOPClassUID), options.preference);
    } catch (const DCM_Exception& error) {
        if (error.Number() != Error::AbstractSyntaxNotNegotiated || options.coercionSOP.empty()) {
            throw;
        }
    }
    std::vector<CPresCxt> coerced = contexts.AcceptedContexts(options.coercionSOP, options.preference);
    image.AddString(tag::SOPClassUID, options.coercionSOP);
    image.AddString(tag::SOPInstanceUID, NewUID());
    return coerced;
}

DimseMessage PrepareStore(const CAssociationSocket& association, const SmartPtr<CMessage>& image,
                          const SendingOptions& options) {
    std::vector<CPresCxt> contexts = ContextsFor(*association.Contexts(), *image, options);
    DimseMessage request = MakeStoreRequest(image);
    association.ChooseStoreContext(request, std::move(contexts), options.preference);
    return request;
}

/// A failure is listed under the image's own instance, which is the one asked for, even where a lossy copy was sent.
void RecordResponse(Conversation& conversation, CAssociationSocket& association, const DimseMessage& request,
                    const CMessage& image, const DimseMessage& response) {
    RequireResponse(association, request, response);
    CountSubOperation(conversation, image, response.Status());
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
    RecordResponse(conversation, *outgoing, request, *image, SkipCancels([&] { return outgoing->ReceiveReply(); }));
}

void StoreToRequester(Conversation& conversation, const SmartPtr<CMessage>& image, const SendingOptions& options) {
    const auto incoming = conversation.Incoming();
    const DimseMessage request = PrepareStore(*incoming, image, options);
    incoming->Send(request);
    const DimseMessage reply = incoming->Receive();
    if (reply.Field() != CommandField::CCancelRequest) {
        RecordResponse(conversation, *incoming, request, *image, reply);
        return;
    }
    // The request lasts until the response that is still owed has been read.
    const ScopeExit finish([&] { FinishRequest(conversation); });
    AnswerCancel(conversation);
    RecordResponse(conversation, *incoming, request, *image, SkipCancels([&] { return incoming->Receive(); }));
}

using Store = void (*)(Conversation&, const SmartPtr<CMessage>&, const SendingOptions&);

SmartPtr<CMessage> Prepared(const ImageSource& source, const CMessage* modifier,
                            ReadExtent extent = ReadExtent::Whole) {
    SmartPtr<CMessage> image = source(extent);
    if (modifier) {
        image->SetAttributes(modifier->Snapshot());
    }
    return image;
}

void LogFailure(const CAssociationSocket* sending, const SmartPtr<CMessage>& image, const DCM_Exception& error) {
    LogAssocPrintf(sending ? sending->Number() : NoAssociation, Direction::Out, LogLevel::Warnings,
                   "Sub-operation for %s failed: %s",
                   image ? image->GetString(tag::SOPInstanceUID) : std::string("an image that could not be read"),
                   error.what());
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
        LogFailure(sending.Get(), image, error);
        CountOneDone(conversation);
        CountFailure(conversation, image ? image->GetString(tag::SOPInstanceUID) : std::string());
        return sending->HasEnded() ? std::make_exception_ptr(error) : nullptr;
    }
}

/// An image that cannot be sent is a failed sub-operation too. Its pixels would go nowhere, so only what comes before
/// them is read, which names the instance.
void CountUnsent(Conversation& conversation, const ImageSource& source, const CMessage* modifier) {
    std::string instance;
    try {
        instance = Prepared(source, modifier, ReadExtent::BeforePixelData)->GetString(tag::SOPInstanceUID);
    } catch (...) {
        LogFailure(nullptr, nullptr, CurrentDicomError());
    }
    CountOneDone(conversation);
    CountFailure(conversation, instance);
}

/// What the association that has ended raises at the next send; null while it is open.
std::exception_ptr LossOf(CAssociationSocket& association) {
    if (association.HasEnded()) {
        try {
            association.RequireOpen();
        } catch (...) {
            return std::current_exception();
        }
    }
    return nullptr;
}

}  // namespace

void CountUnsentImages(Conversation& conversation, std::span<const ImageSource> images, const CMessage* modifier) {
    if (!IsServingRetrieval(conversation)) {
        return;
    }
    BeginBatch(conversation, images.size());
    for (const ImageSource& source : images) {
        CountUnsent(conversation, source, modifier);
    }
}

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
    if (isMove && !conversation.Outgoing()) {
        CountUnsentImages(conversation, images, modifier);
    }
    const SmartPtr<CAssociationSocket> sending =
        toRequester ? SmartPtr<CAssociationSocket>(conversation.Incoming()) : RequireOutgoing(conversation);
    const Store store = toRequester ? StoreToRequester : StoreToDestination;
    const bool isRetrieval = IsServingRetrieval(conversation);

    BeginBatch(conversation, images.size());
    // What ended the association, raised once every image has been counted. It may have ended in an earlier batch.
    std::exception_ptr lost = isRetrieval ? LossOf(*sending) : nullptr;
    for (const ImageSource& source : images) {
        // Nobody is left to count for.
        if (lost && toRequester) {
            break;
        }
        if (!isRetrieval) {
            store(conversation, Prepared(source, modifier), options);
        } else if (lost) {
            CountUnsent(conversation, source, modifier);
        } else {
            lost = TrySubOperation(store, conversation, source, modifier, options, sending);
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
