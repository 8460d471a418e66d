/*
 * Compares association PDUs with byte strings put together by hand, so that a mistake shared by
 * the encoder and the decoder cannot hide. Item builds one item with its length, and Body sets
 * such items behind the fixed fields of a request or an answer. Decode and EncodedBody wrap the
 * calls under test, and several tests send one PDU through both and compare the result with the
 * expected bytes. Settings and flags that change the encoding are put back at the end of their
 * scope.
 */
#include "net/pdu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/bytes.h"
#include "frame/module_flags.h"
#include "platform/scope_exit.h"
#include "support/host.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::EndsWith;

// The layouts of PS3.8 section 9.3, built without the encoder

std::string Item(char type, const std::string& value) {
    // The length is two bytes, high byte first, and leaves out the four bytes of the item's own
    // header: Item(0x40, "1.4") gives 40 00 00 03 and then the text.
    return std::string{type, 0, static_cast<char>(value.size() >> 8), static_cast<char>(value.size())} + value;
}

std::string Body(const std::string& contexts, const std::string& userInformation) {
    // The s suffix keeps the zeros, at which a plain literal would end. The fixed part is 68
    // bytes: 4 for the version and a reserved field, 16 for each title, and 32 reserved.
    return "\0\1\0\0SIXTEEN_LETTERS_SCU             "s + std::string(32, 0) + Item(0x10, "1.2.840.10008.3.1.1.1") +
           contexts + Item(0x50, userInformation);
}

// These strings are initialised in the order of their declaration, so those that Request uses have
// to stay above it.
const std::string Proposed = Item(0x20, "\1\0\0\0"s + Item(0x30, "1.2.3") + Item(0x40, "1.4") + Item(0x40, "1.55"));
const std::string MaximumLength = Item(0x51, "\0\0\x40\0"s);
// The length 5 is written with three octal digits so that the 1 behind it is read as text. After
// the UID come the SCU role, 0, and the SCP role, 1.
const std::string Role = Item(0x54, "\0\0051.2.3\0\1"s);
const std::string Extended = Item(0x56, "\0\0051.2.3\1\0\1"s);
const std::string Request = Body(Proposed, MaximumLength + Item(0x52, "1.9") + Role + Item(0x55, "NAME") + Extended);

AssociatePDU Decode(const std::string& body, PduType type = PduType::AssociateRequest) {
    return DecodeAssociate(type, TextBytes(body), 7);
}

std::string EncodedBody(const AssociatePDU& pdu, PduType type = PduType::AssociateRequest) {
    const std::string bytes(AsText(EncodeAssociate(type, pdu, 7)));
    // The length in the header has four bytes. The upper two are expected to be 0 and the lower
    // two are borrowed from Item, so this works for bodies of up to 65535 bytes.
    EXPECT_EQ(bytes.substr(0, PduHeaderSize),
              (std::string{static_cast<char>(type), 0, 0, 0} + Item(0, bytes.substr(PduHeaderSize)).substr(2, 2)));
    return bytes.substr(PduHeaderSize);
}

TEST(Pdu, ARequestIsReadAndWrittenAsTheStandardLaysItOut) {
    AssociatePDU pdu = Decode(Request);
    EXPECT_EQ(pdu.callingAE, "SCU             ");
    EXPECT_THAT(pdu.proposal.contexts.at(0).offered, ElementsAre("1.4", "1.55"));
    EXPECT_TRUE(pdu.proposal.userInformation.roles.at(0).provider);
    EXPECT_THAT(pdu.proposal.userInformation.extendedNegotiation.at(0).information, ElementsAre(1, 0, 1));

    // One title is now too long and the other has lost its padding. The encoder has to cut the
    // first to 16 characters and fill up the second with blanks to arrive at Request again.
    pdu.calledAE += "MORE";
    pdu.callingAE = "SCU";
    {
        const ScopedSetting noRoles("DisableRoleSelection", 1, 0);
        // The extended negotiation is missing here too, because its flag is not set yet.
        EXPECT_EQ(EncodedBody(pdu), Body(Proposed, MaximumLength + Item(0x52, "1.9") + Item(0x55, "NAME")));
    }
    Flags().enableExtendedNegotiation = true;
    const ScopeExit restore([] { Flags().enableExtendedNegotiation = false; });
    EXPECT_EQ(EncodedBody(pdu), Request);

    // 65536 bytes are more than an item's two-byte length can state, so encoding fails instead of
    // writing a length that has wrapped round.
    pdu.proposal.userInformation.extendedNegotiation[0].information.resize(0x10000);
    EXPECT_EQ(ErrorOf([&] { EncodedBody(pdu); }), Error::Text);
}

TEST(Pdu, AnAnswerMayLackTheSyntaxOfARejectionAndHoldUnknownItems) {
    const std::string accepted = Item(0x21, "\3\0\0\0"s + Item(0x40, "1.4"));
    const std::string body = Body(Item(0x21, "\1\0\3\0"s) + Item(0x21, "\3\0\0\0"s + Item(0x40, "1.4\0"s)),
                                  Item(0x53, "\0\1\0\1"s) + MaximumLength + Item(0x5F, "?"));
    const AssociatePDU pdu = Decode(body, PduType::AssociateAccept);
    // The rejected context is written with an empty transfer syntax, the zero that padded "1.4" is
    // gone, and items 0x53 and 0x5F are not written back.
    EXPECT_EQ(EncodedBody(pdu, PduType::AssociateAccept),
              Body(Item(0x21, "\1\0\3\0"s + Item(0x40, "")) + accepted, MaximumLength));

    const ScopedSetting responding("Tolerant", 3, 1);
    // The reserved 32 bytes start at 4 + 16 + 16 = 36. With this setting, the called title fills
    // the first half of them.
    EXPECT_EQ(EncodedBody(pdu, PduType::AssociateAccept).substr(36, 32), pdu.calledAE + std::string(16, 0));
}

TEST(Pdu, BadLengthsAndValuesAreRefused) {
    // The first three state more than is there: 9 bytes against 3, two role bytes against one, and
    // 6 bytes against 3. The fourth accepts a context without naming a syntax. Of the maximum
    // lengths, 1 and 12 are refused and 13 is the first one taken; 0 passes because it means no
    // limit.
    const std::pair<std::string, Error> cases[] = {
        {Body(Proposed, Item(0x56, "\0\0111.2"s)), Error::ReceivedDataTooShort},
        {Body(Proposed, Item(0x54, "\0\0031.2\1"s)), Error::ReceivedDataTooShort},
        {Body(Item(0x20, "\1\0\0\0\x30\0\0\0061.2"s), MaximumLength), Error::ReceivedDataTooShort},
        {Body(Item(0x21, "\1\0\0\0"s), MaximumLength), Error::InvalidIncomingData},
        {Body(Proposed, Item(0x51, "\0\0\0\1"s)), Error::InvalidIncomingData},
        {Body(Proposed, Item(0x51, "\0\0\0\x0C"s)), Error::InvalidIncomingData},
        {Body(Proposed, Item(0x51, "\0\0\0\x0D"s)), NoError},
        {Body(Proposed, Item(0x51, "\0\0\0\0"s)), NoError},
    };
    for (const auto& [body, error] : cases) {
        EXPECT_EQ(ErrorOf([&] { Decode(body); }), error) << testing::PrintToString(body);
    }
    // Tries each possible cut, from an empty body to one that lacks just its last byte.
    for (std::size_t size = 0; size < Request.size(); ++size) {
        EXPECT_EQ(ErrorOf([&] { Decode(Request.substr(0, size)); }), Error::ReceivedDataTooShort) << size;
    }
}

TEST(Pdu, AnotherProtocolVersionIsRefusedOnlyWhenStrict) {
    const std::string body = "\0\2"s + Request.substr(2);
    EXPECT_EQ(ErrorOf([&] { Decode(body); }), NoError);
    const ScopedSetting strict("Tolerant", 0, 1);
    EXPECT_EQ(ErrorOf([&] { Decode(body); }), Error::InvalidIncomingData);
}

TEST(Pdu, APeersTextIsLoggedAsItStands) {
    LogListener log(LogLevel::Details);
    // The name holds conversion specifiers, which would not come out unchanged if the text were
    // used as a format string.
    Decode(Body(Proposed, Item(0x55, "%s%n") + Role));
    EXPECT_THAT(log.Lines(), testing::IsSupersetOf(
                                 {EndsWith("IN      Imp Name= %s%n"), EndsWith("IN      SCU/SCP: 1.2.3 SCU=0 SCP=1")}));
}

TEST(Pdu, TheShortOnesHaveTheirFieldsInPlace) {
    EXPECT_THAT(EncodeReject({1, 2, 3}, 7), ElementsAre(3, 0, 0, 0, 0, 4, 0, 1, 2, 3));
    EXPECT_THAT(EncodeRelease(PduType::ReleaseResponse, 7), ElementsAre(6, 0, 0, 0, 0, 4, 0, 0, 0, 0));
    EXPECT_THAT(EncodeAbort({2, 6}, 7), ElementsAre(7, 0, 0, 0, 0, 4, 0, 0, 2, 6));
    // The decoder is given the body without the six-byte header, so the source and the reason are
    // its third and fourth bytes.
    EXPECT_THAT(DecodeAbort(TextBytes("\0\0\2\6"s), 7), testing::FieldsAre(2, 6));
    EXPECT_EQ(ErrorOf([] { DecodeAbort(TextBytes("\0\0\2"s), 7); }), Error::ReceivedDataTooShort);
}

TEST(Pdu, ARejectionIsPutIntoWords) {
    EXPECT_EQ(FormatRejectReason(DecodeReject(TextBytes("\0\1\3\2"s), 7)),
              "Result=1, Source=3, Reason=2 Result = Permanent rejection, "
              "Source = Service-provider (Presentation related function), Reason = local-limit-exceeded");
    EXPECT_THAT(FormatRejectReason({2, 1, 7}),
                EndsWith("Transient rejection, Source = Service-user, Reason = called-AE-title-not-recognized"));
    // A reason is looked up under its source: 2 is a local limit for source 3 above, while 3 means
    // nothing for source 2. With an unknown source, no reason is put into words and the text ends
    // after the comma.
    EXPECT_THAT(FormatRejectReason({1, 2, 3}), EndsWith("Reason = [illegal code]"));
    EXPECT_THAT(FormatRejectReason({3, 4, 1}), EndsWith("Result = [illegal code], Source = [illegal code], "));
}

}  // namespace
}  // namespace halvane::test
