/*
 * Carries DIMSE messages over one association, each as a command and, if the command announces it,
 * a data set. SendRequest picks a presentation context and hands over to Send, which converts the
 * data set and writes both parts under streamLock_, so that two messages cannot mix. The
 * addresses, contexts and lossy settings have a lock of their own, lock_, and can be read or
 * changed during a long write. SetContexts has to come before the first message, since both
 * directions look up the context's transfer syntax. A failure in the middle of a message ends the
 * association, because the two sides no longer agree where the next one starts.
 */
#include "net/association.h"

#include <algorithm>
#include <exception>

#include "data/message_reader.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/uids.h"
#include "pixel/decompress.h"
#include "pixel/pixel_data.h"
#include "pixel/transcoder.h"

namespace halvane {
namespace {

// Values of Command Data Set Type. Any but the first announces a data set (PS3.7 annex E).
constexpr std::uint16_t NoDataSet = 0x0101;
constexpr std::uint16_t WithDataSet = 0x0102;

CPresCxt RequireAccepted(const CPresCxtList& contexts, std::uint8_t id) {
    std::optional<CPresCxt> context = contexts.Accepted(id);
    if (!context) {
        ThrowDicomErrorFormat("Presentation context %i has not been accepted", id);
    }
    return std::move(*context);
}

/// A copy, since the host may hold the message's own. `sent` is the data set as it will be written.
SmartPtr<CMessage> CommandToSend(const DimseMessage& message, const CMessage* sent) {
    SmartPtr<CMessage> command = message.command->CopyWithoutPixelData();
    command->AddUS(tag::CommandDataSetType, sent ? WithDataSet : NoDataSet);
    if (sent && message.Field() == CommandField::CStoreRequest) {
        const std::string instance = sent->GetString(tag::SOPInstanceUID);
        if (instance != message.dataSet->GetString(tag::SOPInstanceUID)) {
            command->AddString(tag::AffectedSOPInstanceUID, instance);
        }
    }
    // The old length is removed before measuring, so that the new one counts only the other
    // elements.
    command->RemoveAttribute(tag::CommandGroupLength);
    command->AddUL(tag::CommandGroupLength, static_cast<std::uint32_t>(MeasureMessage(*command, {})));
    return command;
}

/// How well a context's transfer syntax suits a data set to be stored, best first.
enum class StoreFit { Hinted, OwnSyntax, Unconverted, Converted };

// Pixels decide where there are any, since they are what is costly to convert. A data set without
// pixels is therefore never Converted. Hinted is not given here but by the caller, which knows the
// preference.
StoreFit FitOf(const CMessage& dataSet, std::string_view syntax) {
    const SmartPtr<CPixelData> pixels = dataSet.GetPixelData();
    const std::string own = pixels ? pixels->StoredSyntax() : dataSet.TransferSyntax();
    if (own == syntax) {
        return StoreFit::OwnSyntax;
    }
    return !pixels || CanWriteWithoutConversion(own, syntax) ? StoreFit::Unconverted : StoreFit::Converted;
}

/// Why no context could take a data set. Where the module cannot decode its pixels, that is the reason, whatever the
/// first context tried raised.
[[noreturn]] void RaiseUnsendable(const CMessage& dataSet, const std::exception_ptr& firstFailure) {
    const SmartPtr<CPixelData> pixels = dataSet.GetPixelData();
    if (pixels && pixels->IsCompressed() && !CanDecompress(pixels->StoredSyntax())) {
        ThrowDicomError(Error::UnsupportedTransferSyntax, pixels->StoredSyntax());
    }
    std::rethrow_exception(firstFailure);
}

}  // namespace

void CAssociationSocket::Send(const DimseMessage& message) {
    const std::scoped_lock lock(streamLock_);
    Channel().RequireOpen();
    const WriteOptions options =
        OptionsFor(RequireAccepted(*Contexts(), message.contextId).accepted, message.writeIdentity);
    // Converted before the first byte is written and outside the try block, so a data set that
    // cannot be converted raises without harm to the association.
    const SmartPtr<CMessage> dataSet = message.dataSet ? MessageToWrite(*message.dataSet, options) : nullptr;
    const SmartPtr<CMessage> command = CommandToSend(message, dataSet.Get());

    const std::uint64_t sentBefore = BytesSent();
    try {
        stream_.BeginWriting(MessagePart::Command, message.contextId);
        WriteMessage(stream_, *command, {});
        stream_.EndWriting();
        if (dataSet) {
            stream_.BeginWriting(MessagePart::DataSet, message.contextId);
            WriteDataSet(*dataSet, options);
            stream_.EndWriting();
        }
        stream_.SendBatch();
    } catch (...) {
        stream_.DiscardOutput();
        // Tells whether the peer has seen part of the message. If the count was 5000 and still is,
        // dropping the output is enough and the association can go on; if it is now 5200, the peer
        // holds a fragment that cannot be taken back, and the channel has to fail.
        if (BytesSent() != sentBefore) {
            Channel().Fail();
        }
        throw CurrentDicomError();
    }
}

WriteOptions CAssociationSocket::OptionsFor(std::string transferSyntax, bool writeIdentity) const {
    WriteOptions options{.transferSyntax = std::move(transferSyntax), .writeIdentity = writeIdentity};
    // Send comes here holding streamLock_, so code that holds lock_ must not then ask for
    // streamLock_, or the two could deadlock.
    const std::scoped_lock lock(lock_);
    if (const auto quality = qualities_.find(options.transferSyntax); quality != qualities_.end()) {
        options.quality = quality->second;
    }
    // Until SetChangeLossyUIDs has been called, the default of WriteOptions stands.
    options.changeLossyUIDs = changeLossyUIDs_.value_or(options.changeLossyUIDs);
    return options;
}

// The command has already announced a data set, so one that yields no bytes cannot just be left
// out. A group length of 0 takes its place, written with the same options and so in the agreed
// syntax.
void CAssociationSocket::WriteDataSet(CMessage& dataSet, const WriteOptions& options) {
    const std::uint64_t start = stream_.BytesWritten();
    WriteMessage(stream_, dataSet, options);
    if (stream_.BytesWritten() == start) {  // not every peer takes a fragment without data
        const SmartPtr<CMessage> filler = Make<CMessage>();
        filler->AddUL(tag::IdentifyingGroupLength, 0);
        WriteMessage(stream_, *filler, options);
    }
}

// Changes the request: it gets its context here and, for a C-STORE with a data set, also the
// converted data set and its instance UID. A C-STORE without one takes the ordinary search.
void CAssociationSocket::SendRequest(DimseMessage& request, std::string_view abstractSyntax,
                                     const ContextPreference& preference) {
    if (request.Field() == CommandField::CStoreRequest && request.dataSet) {
        ChooseStoreContext(request, Contexts()->AcceptedContexts(abstractSyntax, preference), preference);
    } else {
        request.contextId = Contexts()->FindPresentationContext(abstractSyntax, preference).id;
    }
    LogAssocPrintf(Number(), Direction::Out, LogLevel::Details, "PCID = %i", request.contextId);
    Send(request);
}

// Tries the contexts from the best fit down. The first that gives a copy without loss wins, then
// the first lossy one, and if every conversion failed the request is left as it was and an error
// is raised.
void CAssociationSocket::ChooseStoreContext(DimseMessage& request, std::vector<CPresCxt> contexts,
                                            const ContextPreference& preference) const {
    // Refers to the object that sendOn replaces in the request, so it must not be used after
    // sendOn; each path returns right after that call.
    const CMessage& dataSet = *request.dataSet;
    // Stable, so contexts that fit equally well keep the order they came in. Fits of Converted,
    // Unconverted, OwnSyntax, Unconverted are tried as third, second, fourth, first.
    std::ranges::stable_sort(contexts, {}, [&](const CPresCxt& context) {
        return preference.Names(context) ? StoreFit::Hinted : FitOf(dataSet, context.accepted);
    });
    const auto convertFor = [&](const CPresCxt& context) {
        return MessageToWrite(*request.dataSet, OptionsFor(context.accepted, request.writeIdentity));
    };
    // Only prepares the request; the sending is left to SendRequest.
    const auto sendOn = [&](const CPresCxt& context, const SmartPtr<CMessage>& sent) {
        // A lossy copy may be an instance of its own.
        request.command->AddString(tag::AffectedSOPInstanceUID, sent->GetString(tag::SOPInstanceUID));
        request.dataSet = sent;
        request.contextId = context.id;
    };
    std::exception_ptr firstFailure;
    std::optional<std::pair<CPresCxt, SmartPtr<CMessage>>> firstLossy;
    for (const CPresCxt& context : contexts) {
        if (preference.Names(context)) {
            // What the host has asked for, it gets, or the reason why not.
            sendOn(context, convertFor(context));
            return;
        }
        try {
            const SmartPtr<CMessage> sent = convertFor(context);
            if (!IsLossyCopy(*sent)) {
                sendOn(context, sent);
                return;
            }
            // Kept in reserve while the search goes on, since a context further down may still do
            // without loss.
            if (!firstLossy) {
                firstLossy.emplace(context, sent);
            }
        } catch (...) {
            // The first failure belongs to the best fit, so it is the one worth reporting; the
            // later ones are dropped.
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstLossy) {
        sendOn(firstLossy->first, firstLossy->second);
        return;
    }
    RaiseUnsendable(dataSet, firstFailure);
}

DimseMessage CAssociationSocket::Receive() {
    try {
        if (!waitIsLimited_) {
            AwaitInput();
        }
        return ReadDimseMessage();
    } catch (...) {
        // After a failed read the position in the stream is unknown, so the association cannot go
        // on with the next message.
        throw Channel().Fail();
    }
}

DimseMessage CAssociationSocket::ReadDimseMessage() {
    // Held for the whole message, so that both parts are read by the same list even if SetContexts
    // replaces it meanwhile.
    const SmartPtr<CPresCxtList> contexts = Contexts();
    DimseMessage message;
    message.contextId = stream_.BeginReading(MessagePart::Command);
    const std::string syntax = RequireAccepted(*contexts, message.contextId).accepted;
    // Commands are in Implicit VR Little Endian whatever the context has agreed on; its syntax is
    // for the data set alone.
    ReadPart(*message.command, uid::ImplicitVRLittleEndian);
    // With 0x0101 the message is returned with a null dataSet; with 0x0102, or any other value, a
    // second part is read.
    if (message.command->GetUS(tag::CommandDataSetType) != NoDataSet) {
        message.dataSet = Make<CMessage>();
        message.dataSet->SetImplementationUID(contexts->PeerImplementationUID());
        message.dataSet->SetCommand(message.command);
        stream_.BeginReading(MessagePart::DataSet);
        ReadPart(*message.dataSet, syntax);
    }
    return message;
}

void CAssociationSocket::ReadPart(CMessage& part, const std::string& transferSyntax) {
    ReadMessage(stream_, part, {Coding::Of(transferSyntax), transferSyntax});
    stream_.EndReading();
}

void CAssociationSocket::AwaitInput() {
    // Inside a PDU the next bytes are already on their way through the stream, and waiting for a
    // new PDU could block with a message at hand.
    if (!stream_.IsInsidePdu()) {
        Channel().AwaitInput();
    }
}

PduType CAssociationSocket::NextPduType() {
    return stream_.IsInsidePdu() ? PduType::Data : Channel().PeekType();
}

bool CAssociationSocket::IsMessageWaiting() {
    try {
        // The order matters: the type is peeked at only once there is input, so that asking does
        // not wait for the peer. A PDU of another type, such as a release, gives false.
        return !HasEnded() && (stream_.IsInsidePdu() || Channel().HasInput()) && NextPduType() == PduType::Data;
    } catch (...) {
        // A poll does not raise: it answers false, and the failed channel tells the rest.
        Channel().Fail();
        return false;
    }
}

void CAssociationSocket::SetReceiveTimeout(bool limited) {
    waitIsLimited_ = limited;
}

// Waits for a Send that is under way. Send itself asks the channel directly, as it holds
// streamLock_ already.
void CAssociationSocket::RequireOpen() {
    const std::scoped_lock lock(streamLock_);
    Channel().RequireOpen();
}

void CAssociationSocket::SendAbort() {
    Channel().Abort();
}

int CAssociationSocket::Number() const {
    return stream_.Number();
}

AssociationAddresses CAssociationSocket::Addresses() const {
    const std::scoped_lock lock(lock_);
    return addresses_;
}

void CAssociationSocket::SetAddresses(AssociationAddresses addresses) {
    // AE titles are padded with spaces to 16 characters in the association's PDUs; trimmed here,
    // they can be compared as they are.
    addresses.callingAE = std::string(Trim(addresses.callingAE));
    addresses.calledAE = std::string(Trim(addresses.calledAE));
    const std::scoped_lock lock(lock_);
    addresses_ = std::move(addresses);
}

// The caller gets a counted reference, so its list stays alive when SetContexts puts another in
// place.
SmartPtr<CPresCxtList> CAssociationSocket::Contexts() const {
    const std::scoped_lock lock(lock_);
    return contexts_;
}

void CAssociationSocket::SetContexts(SmartPtr<CPresCxtList> contexts) {
    const std::scoped_lock lock(lock_);
    contexts_ = std::move(contexts);
}

std::uint64_t CAssociationSocket::BytesReceived() const {
    return stream_.Channel().BytesReceived();
}

std::uint64_t CAssociationSocket::BytesSent() const {
    return stream_.Channel().BytesSent();
}

bool CAssociationSocket::HasEnded() const {
    return stream_.Channel().HasEnded();
}

void CAssociationSocket::RequestAbort(AbortPDU abort) {
    Channel().RequestAbort(abort);
}

bool CAssociationSocket::IsAbortRequested() const {
    return stream_.Channel().IsAbortRequested();
}

// Takes neither lock, so it does not wait for a Send. The acceptor relies on that when it closes
// down: it stops each association from its own thread, then joins the association's thread.
void CAssociationSocket::Stop() {
    Channel().Close();
}

// Holds for one transfer syntax, and a later call replaces the value. Messages whose options have
// already been made are not affected.
void CAssociationSocket::SetQuality(const std::string& transferSyntax, const Variant& quality) {
    const std::scoped_lock lock(lock_);
    qualities_.insert_or_assign(transferSyntax, quality);
}

void CAssociationSocket::SetChangeLossyUIDs(bool change) {
    const std::scoped_lock lock(lock_);
    changeLossyUIDs_ = change;
}

}  // namespace halvane
