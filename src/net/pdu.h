#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/uids.h"
#include "net/presentation_context.h"

// The upper layer's PDUs (PS3.8 section 9.3) but for P-DATA-TF. An encoder returns the whole PDU; a decoder takes the
// body that follows the header, checks every length in it, and raises a numbered error. Both log what they see under
// the association's number.

namespace halvane {

enum class PduType : std::uint8_t {
    AssociateRequest = 1,
    AssociateAccept = 2,
    AssociateReject = 3,
    Data = 4,
    ReleaseRequest = 5,
    ReleaseResponse = 6,
    Abort = 7,
};

constexpr std::size_t PduHeaderSize = 6;

struct AssociatePDU {
    /// As on the wire, blanks included.
    std::string calledAE;
    std::string callingAE;
    Proposal proposal;
    /// As read, empty where the item in its place is of another type or names none.
    std::string applicationContext = uid::ApplicationContext;
};

/// The values are those of PS3.8 section 9.3.4; the default is the host's refusal.
struct RejectPDU {
    std::uint8_t result = 1;
    std::uint8_t source = 1;
    std::uint8_t reason = 1;
};

/// A request that the provider's upper layer cannot serve is refused before its host is asked (PS3.8 7.1.2.6).
namespace refusal {
/// Permanent, by the service-user: application-context-name-not-supported, since it names none.
inline constexpr RejectPDU NoApplicationContext{.result = 1, .source = 1, .reason = 2};
/// Permanent, by the service-provider's ACSE function: no-reason-given, since PS3.8 has no reason for a request that
/// proposes nothing, and the reasons of its presentation function are all transient.
inline constexpr RejectPDU NoPresentationContext{.result = 1, .source = 2, .reason = 1};
/// Transient, by the service-provider's presentation function: local-limit-exceeded.
inline constexpr RejectPDU TooManyAssociations{.result = 2, .source = 3, .reason = 2};
}  // namespace refusal

struct AbortPDU {
    std::uint8_t source = 0;
    std::uint8_t reason = 0;
};

std::vector<std::uint8_t> EncodeAssociate(PduType type, const AssociatePDU& pdu, int association);
std::vector<std::uint8_t> EncodeReject(RejectPDU pdu, int association);
std::vector<std::uint8_t> EncodeRelease(PduType type, int association);
std::vector<std::uint8_t> EncodeAbort(AbortPDU pdu, int association);

/// The maximum length that it returns is 0, or leaves room for data after the headers of a PDU and a PDV.
AssociatePDU DecodeAssociate(PduType type, std::span<const std::uint8_t> body, int association);
RejectPDU DecodeReject(std::span<const std::uint8_t> body, int association);
void DecodeRelease(std::span<const std::uint8_t> body, int association);
AbortPDU DecodeAbort(std::span<const std::uint8_t> body, int association);

std::string FormatRejectReason(RejectPDU pdu);

}  // namespace halvane
