#include "net/retrieval.h"

#include <exception>

#include "frame/error.h"
#include "platform/format.h"

namespace halvane {
namespace {

void CancelIfWanted(CAssociationSocketOut& association, const DimseMessage& request, const QueryHandlers& handlers) {
    if (handlers.wantsCancel && handlers.wantsCancel()) {
        association.Send(MakeCancelRequest(request));
    }
}

/// Returns the status with which to answer, and keeps the first error.
std::uint16_t TakeImage(const DimseMessage& store, const QueryHandlers& handlers, std::exception_ptr& firstError) {
    if (!handlers.onImage || !store.dataSet) {
        return status::UnableToProcess;
    }
    try {
        handlers.onImage(store);
        return status::Success;
    } catch (...) {
        if (!firstError) {
            firstError = std::current_exception();
        }
        return status::OutOfResources;
    }
}

/// A store's success lets the host delete its own copy of the image, so only the answer to this very request counts.
void RequireAnswerToStore(CAssociationSocket& association, const DimseMessage& request, const DimseMessage& message) {
    const CMessage& command = *message.command;
    const bool isNumbered = command.GetAttribute(tag::MessageIDBeingRespondedTo)->CountOf<std::uint16_t>() > 0;
    const std::uint16_t answered = command.GetUS(tag::MessageIDBeingRespondedTo);
    if (isNumbered && answered == request.MessageID() && message.contextId == request.contextId) {
        return;
    }
    association.SendAbort();
    ThrowDicomErrorFormat("The response to C-STORE request %u on presentation context %i answers %s on context %i",
                          request.MessageID(), request.contextId,
                          isNumbered ? Format("request %u", answered) : std::string("no request"), message.contextId);
}

}  // namespace

void RequireResponse(CAssociationSocket& association, const DimseMessage& request, const DimseMessage& message) {
    const auto field = static_cast<std::uint16_t>(message.Field());
    if (field != (static_cast<std::uint16_t>(request.Field()) | ResponseBit)) {
        association.SendAbort();
        ThrowDicomError(Error::InvalidResponseCommand, field);
    }
    if (request.Field() == CommandField::CStoreRequest) {
        RequireAnswerToStore(association, request, message);
    }
    // An absent status would read as success, and the host might then delete an image that was never stored.
    if (message.command->GetAttribute(tag::Status)->CountOf<std::uint16_t>() == 0) {
        message.command->AddUS(tag::Status, status::ProcessingFailure);
    }
}

DimseMessage CollectResponses(CAssociationSocketOut& association, const DimseMessage& request,
                              const QueryHandlers& handlers) {
    std::exception_ptr imageError;
    for (;;) {
        DimseMessage message = association.ReceiveReply();
        if (message.Field() == CommandField::CStoreRequest) {
            CancelIfWanted(association, request, handlers);
            association.Send(BuildResponseCommand(message, TakeImage(message, handlers, imageError)));
            continue;
        }

        RequireResponse(association, request, message);
        if (handlers.onResponse) {
            handlers.onResponse(message);
        }
        if (status::IsPending(message.Status())) {
            CancelIfWanted(association, request, handlers);
        } else if (imageError) {
            std::rethrow_exception(imageError);
        } else {
            return message;
        }
    }
}

}  // namespace halvane
