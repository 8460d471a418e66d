#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/message.h"
#include "frame/command_field.h"

namespace halvane {

/// PS3.7 annex C and PS3.4. Peers and hosts use many more.
namespace status {
constexpr std::uint16_t Success = 0x0000;
constexpr std::uint16_t ProcessingFailure = 0x0110;
constexpr std::uint16_t OutOfResources = 0xA700;
constexpr std::uint16_t SubOperationsFailed = 0xB000;
constexpr std::uint16_t UnableToProcess = 0xC000;
/// With the text and code of the module's error.
constexpr std::uint16_t ModuleError = 0xCFFF;
constexpr std::uint16_t Cancel = 0xFE00;
constexpr std::uint16_t Pending = 0xFF00;
constexpr std::uint16_t PendingWithWarning = 0xFF01;

constexpr bool IsPending(std::uint16_t value) {
    return value == Pending || value == PendingWithWarning;
}

constexpr bool IsWarning(std::uint16_t value) {
    return (value & 0xF000) == SubOperationsFailed;
}
}  // namespace status

/// Set in the Command Field of a response, which is otherwise that of its request.
constexpr std::uint16_t ResponseBit = 0x8000;

/// A command set with the data set that travels behind it.
struct DimseMessage {
    SmartPtr<CMessage> command = Make<CMessage>();
    /// Null for none. Sending sets the command's Data Set Type to match.
    SmartPtr<CMessage> dataSet = nullptr;
    /// The presentation context that it came on, or is to go on.
    std::uint8_t contextId = 0;
    /// False sends the data set without its SOP Class and Instance UIDs.
    bool writeIdentity = true;

    CommandField Field() const { return static_cast<CommandField>(command->GetUS(tag::CommandField)); }
    bool IsResponse() const;
    std::uint16_t MessageID() const { return command->GetUS(tag::MessageID); }
    /// 0 when it has none.
    std::uint16_t Status() const { return command->GetUS(tag::Status); }
    /// The affected one, or else the requested one.
    std::string SOPClass() const;
    /// The affected one, or else the requested one; empty for none.
    std::string SOPInstance() const;
};

/// From one counter for the whole module.
std::uint16_t NextMessageID();

// Requests, with a new message id; the caller chooses the context.
DimseMessage MakeEchoRequest();
DimseMessage MakeStoreRequest(SmartPtr<CMessage> dataSet);
/// C-FIND, C-GET or C-MOVE.
DimseMessage MakeQueryRequest(CommandField field, std::string_view sopClass, SmartPtr<CMessage> identifier);
DimseMessage MakeCancelRequest(const DimseMessage& request);

/// The response to a request, on the same context.
DimseMessage BuildResponseCommand(const DimseMessage& request, std::uint16_t status);
/// The response to an N-EVENT-REPORT request.
DimseMessage BuildEventReportResponse(const DimseMessage& request, std::uint16_t status);

}  // namespace halvane
