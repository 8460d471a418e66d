#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/stream.h"
#include "net/pdu_channel.h"

namespace halvane {

/// The two parts of a DIMSE message, as bit 0 of a message control header has them (PS3.8 annex E.2).
enum class MessagePart : std::uint8_t { DataSet = 0, Command = 1 };

/// The command sets and data sets of an association, cut into the PDVs of P-DATA-TF PDUs (PS3.8 section 9.3.5). Between
/// a Begin and its End the element reader or writer sees one of them as a stream of its own.
class PdvStream final : public CAssociationBase {
public:
    PdvStream();

    PduChannel& Channel() { return channel_; }
    const PduChannel& Channel() const { return channel_; }

    /// The setting "MaxPDU"; 0 for no limit.
    std::uint32_t MaximumLength() const { return maximumLength_; }
    void SetPeerMaximumLength(std::uint32_t length);

    // Reading

    /// Whether the PDU that was read last holds more PDVs.
    bool IsInsidePdu() const { return pduLeft_ != 0; }
    /// Returns the presentation context of the first fragment.
    std::uint8_t BeginReading(MessagePart part);
    /// Passes over what the reader has left.
    void EndReading();
    bool MoreData() override;

    // Writing. Each fragment has a PDU of its own, and these are held until a batch is full.

    void BeginWriting(MessagePart part, std::uint8_t contextId);
    void EndWriting();
    void SendBatch();
    /// Drops all that has not been sent.
    void DiscardOutput();

private:
    std::span<const std::uint8_t> FillBuffer() override;
    Error EndOfDataError() const override { return Error::ReceivedDataTooShort; }
    void ReadPdvHeader();

    void FlushBuffer(std::span<const std::uint8_t> bytes) override;
    void OpenFragment();
    void CloseFragment(bool last);
    std::size_t FragmentRoom() const;

    PduChannel channel_{Number()};
    const std::uint32_t maximumLength_;

    MessagePart partIn_ = MessagePart::Command;
    std::uint8_t contextIn_ = 1;
    /// What follows the current PDV in its PDU.
    std::uint32_t pduLeft_ = 0;
    std::uint32_t pdvLeft_ = 0;
    bool lastFragment_ = false;

    MessagePart partOut_ = MessagePart::Command;
    std::uint8_t contextOut_ = 1;
    std::size_t fragmentLimit_;
    std::size_t batchLimit_;
    std::vector<std::uint8_t> batch_;
    /// Where in the batch the PDU that is being filled begins.
    std::optional<std::size_t> fragmentStart_;
    bool discarding_ = false;
};

}  // namespace halvane
