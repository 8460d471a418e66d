#include "net/association.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <future>

#include "codec/byte_reader.h"
#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "net/dimse.h"
#include "pixel/native_pixel_data.h"
#include "platform/format.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

constexpr int Data = 0;
constexpr int Command = 1;
constexpr int Last = 2;

std::string BigEndian(std::size_t value) {
    return std::string(AsText(BytesOf(__builtin_bswap32(static_cast<std::uint32_t>(value)))));
}

std::string Pdu(char type, const std::string& body) {
    return type + "\0"s + BigEndian(body.size()) + body;
}

std::string Pdv(int control, const std::string& data, char context = 1) {
    return BigEndian(data.size() + 2) + context + static_cast<char>(control) + data;
}

std::string Element(Tag tag, const std::string& value) {
    return std::string(AsText(BytesOf(tag))).append(AsText(BytesOf(static_cast<std::uint32_t>(value.size())))) + value;
}

const std::string StoreCommand = Element(tag::CommandField, "\1\0"s) + Element(tag::CommandDataSetType, "\0\0"s);
const std::string StoreCommandPdu = Pdu(4, Pdv(Command | Last, StoreCommand));
const std::string PlainAbort = Pdu(7, "\0\0\0\0"s);

SmartPtr<CMessage> MakeImage(std::uint16_t side) {
    SmartPtr<CMessage> image = Make<CMessage>();
    image->AddString(tag::SOPClassUID, uid::SecondaryCaptureImageStorage);
    image->AddString(tag::SOPInstanceUID, "1.2.3");
    image->AddString(tag::PhotometricInterpretation, "MONOCHROME2");
    image->AddUS(tag::Rows, side);
    image->AddUS(tag::Columns, side);
    image->AddUS(tag::BitsAllocated, 8);
    std::string pixels(side * side, '\0');
    std::ranges::generate(pixels, [next = 0]() mutable { return static_cast<char>(next++ % 251); });
    image->SetPixelData(MakeMemoryPixelData(CPixelBuffer::Adopt(pixels), {uid::ExplicitVRLittleEndian}));
    return image;
}

SmartPtr<CPresCxtList> StorageContext(std::string_view transferSyntax) {
    SmartPtr<CPresCxtList> contexts = Make<CPresCxtList>();
    contexts->AddAbstractSyntax(uid::SecondaryCaptureImageStorage, transferSyntax);
    return contexts;
}

/// The other end of an association, byte by byte.
class Wire {
public:
    explicit Wire(std::unique_ptr<CSyncSocket> socket) : socket_(std::move(socket)) { socket_->SetTimeouts(10s, 10s); }

    void Write(const std::string& bytes) { socket_->Send(TextBytes(bytes)); }
    void Close() { socket_->Close(); }

    /// Empty when the other side has closed.
    std::string ReadPdu() {
        const std::string header = Read(PduHeaderSize);
        return header.empty() ? header : header + Read(ByteReader(TextBytes(header).subspan(2)).U32BE());
    }

private:
    std::string Read(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        for (std::span<std::uint8_t> rest = bytes; !rest.empty();) {
            const std::size_t received = socket_->Receive(rest);
            if (received == 0) {
                return {};
            }
            rest = rest.subspan(received);
        }
        return std::string(AsText(bytes));
    }

    std::unique_ptr<CSyncSocket> socket_;
};

std::unique_ptr<Listener> ListenOnLoopback() {
    return Listener::Open(0, *ResolveAddress(Loopback));
}

std::unique_ptr<CSyncSocket> ConnectTo(const Listener& listener) {
    auto socket = std::make_unique<CSyncSocket>();
    EXPECT_TRUE(socket->Connect(Loopback, listener.Port()));
    return socket;
}

/// A provider's association with a hand-driven requester.
struct Incoming {
    Incoming& Open(std::uint32_t maximumLength = 0, const char* syntax = uid::ImplicitVRLittleEndian) {
        const AssociatePDU request{"CALLED", "CALLING", StorageContext(syntax)->MakeRequest(maximumLength)};
        wire.Write(std::string(AsText(EncodeAssociate(PduType::AssociateRequest, request, 0))));
        association->ReadAssociateRequest();
        association->Accept();
        EXPECT_EQ(wire.ReadPdu()[0], 2);
        return *this;
    }

    std::unique_ptr<Listener> listener = ListenOnLoopback();
    Wire wire{ConnectTo(*listener)};
    SmartPtr<CAssociationSocketIn> association = Make<CAssociationSocketIn>(listener->Accept());
};

DimseMessage OnFirstContext(DimseMessage message) {
    message.contextId = 1;
    return message;
}

TEST(Socket, ClosingFromAnotherThreadEndsABlockedCallAndFreesThePort) {
    const auto listener = ListenOnLoopback();
    const std::uint16_t port = listener->Port();
    EXPECT_FALSE(Listener::Open(port, *ResolveAddress(Loopback)));
    const auto client = ConnectTo(*listener);
    const auto server = listener->Accept();
    std::vector<std::uint8_t> in(1);
    const std::vector<std::uint8_t> out(1 << 20);
    const auto sendForEver = [&] {
        for (;;) {
            client->Send(out);
        }
    };

    auto accepting = std::async(std::launch::async, [&] { return listener->Accept(); });
    auto receiving = std::async(std::launch::async, [&] { return ErrorOf([&] { client->Receive(in); }); });
    auto sending = std::async(std::launch::async, [&] { return ErrorOf(sendForEver); });
    Sleep(200);
    listener->Close();
    client->Close();
    EXPECT_FALSE(accepting.get());
    EXPECT_EQ(receiving.get(), Error::SocketDisconnected);
    EXPECT_EQ(sending.get(), Error::SocketDisconnected);
    EXPECT_FALSE(CSyncSocket().Connect(Loopback, port));
}

TEST(Socket, APeerThatStallsTimesOut) {
    const auto listener = ListenOnLoopback();
    const auto client = ConnectTo(*listener);
    std::vector<std::uint8_t> bytes(1 << 20);
    const auto sendForEver = [&] {
        for (;;) {
            client->Send(bytes);
        }
    };
    client->SetTimeouts(50ms, 50ms);
    EXPECT_FALSE(client->IsReadable());
    EXPECT_EQ(ErrorOf([&] { client->Receive(bytes); }), Error::ReceiveTimeout);
    EXPECT_EQ(ErrorOf(sendForEver), Error::SendTimeout);
}

std::vector<DWORD> flagsTried;

/// WSASocketW as Windows 7 without its first service pack has it.
SOCKET WSAAPI OpenAsWindows7Does(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, GROUP group,
                                 DWORD flags) {
    flagsTried.push_back(flags);
    if ((flags & WSA_FLAG_NO_HANDLE_INHERIT) != 0) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    const SOCKET handle = WSASocketW(family, type, protocol, info, group, flags);
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

SOCKET lastOpened = INVALID_SOCKET;

SOCKET WSAAPI OpenNoting(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, GROUP group, DWORD flags) {
    lastOpened = WSASocketW(family, type, protocol, info, group, flags);
    return lastOpened;
}

// Windows, unlike Wine, lets another socket bind the port on one address unless the first has it exclusively.
TEST(Socket, AListeningPortIsNotSharedWithAProgramThatBindsItOnOneAddress) {
    const auto listener = Listener::Open(0, 0, {}, &OpenNoting);
    ASSERT_TRUE(listener);
    BOOL isExclusive = FALSE;
    int size = sizeof isExclusive;
    ASSERT_EQ(getsockopt(lastOpened, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&isExclusive), &size), 0);
    EXPECT_TRUE(isExclusive);

    const SOCKET other = socket(AF_INET, SOCK_STREAM, 0);
    const BOOL reuse = TRUE;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in endpoint{.sin_family = AF_INET, .sin_port = htons(listener->Port())};
    endpoint.sin_addr.s_addr = *ResolveAddress(Loopback);
    EXPECT_NE(bind(other, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint), 0);
    closesocket(other);
}

TEST(Socket, ASystemThatRefusesTheFlagAgainstInheritanceStillGivesASocketThatIsNotInherited) {
    const SOCKET handle = NewSocket(&OpenAsWindows7Does);
    ASSERT_NE(handle, INVALID_SOCKET);
    DWORD handleFlags = 0;
    EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(handle), &handleFlags));
    EXPECT_EQ(handleFlags & HANDLE_FLAG_INHERIT, 0u);
    EXPECT_THAT(flagsTried,
                testing::ElementsAre(WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT, WSA_FLAG_OVERLAPPED));
    closesocket(handle);
}

TEST(Association, MessagesAreReadHoweverTheyAreCutIntoFragmentsAndPdus) {
    const std::string dataSet = Element(tag::PatientID, "ABCDEF");
    std::string byteByByte;
    for (const char byte : dataSet) {
        byteByByte += Pdu(4, Pdv(Data, {byte}));
    }
    const std::string whole = Pdv(Command | Last, StoreCommand) + Pdv(Data | Last, dataSet);
    Incoming in;
    in.Open().wire.Write(StoreCommandPdu + byteByByte + Pdu(4, Pdv(Data, "") + Pdv(Data | Last, "")) +
                         Pdu(4, whole + whole) + Pdu(5, "\0\0\0\0"s));

    for (int count = 0; count < 3; ++count) {
        const std::optional<DimseMessage> request = in.association->NextRequest();
        ASSERT_TRUE(request && request->dataSet);
        EXPECT_EQ(request->dataSet->GetString(tag::PatientID), "ABCDEF");
        EXPECT_EQ(in.association->IsMessageWaiting(), count < 2);
    }
    EXPECT_FALSE(in.association->NextRequest());
    EXPECT_EQ(in.wire.ReadPdu(), Pdu(6, "\0\0\0\0"s));
}

TEST(Association, ALargeImageArrivesBitForBit) {
    const SmartPtr<CMessage> image = MakeImage(3000);
    const std::string dataSet = Element(tag::PixelData, std::string(AsText(image->GetFrame(1)->Bytes())));
    Incoming in;
    in.Open();
    auto sending =
        std::async(std::launch::async, [&] { in.wire.Write(StoreCommandPdu + Pdu(4, Pdv(Data | Last, dataSet))); });

    image->SetPixelData(in.association->Receive().dataSet->GetPixelData());
    EXPECT_TRUE(dataSet.substr(8) == AsText(image->GetFrame(1)->Bytes()));
}

TEST(Association, BadInputRaisesAndAborts) {
    const std::string pixels = Element(tag::PixelData, "abcd");
    const std::string hugeValue = pixels.substr(0, 4) + "\xF0\xFF\xFF\xFF";
    const std::pair<std::string, Error> cases[] = {
        {"GET / HTTP/1.0\r\n", Error::BadSubsequentPduType},
        {Pdu(4, ""), Error::ReceivedDataTooShort},
        {Pdu(4, BigEndian(1) + "\1\3"), Error::ReceivedDataTooShort},
        {Pdu(4, BigEndian(0xFFFFFFFF) + "\1\3"), Error::ReceivedDataTooShort},
        {"\5\0"s + BigEndian(0xFFFFFFFF), Error::InvalidIncomingData},
        {Pdu(4, Pdv(Command | Last, StoreCommand, 3)), Error::Text},
        {Pdu(4, Pdv(Data | Last, pixels)), Error::Text},
        {StoreCommandPdu + StoreCommandPdu, Error::Text},
        {StoreCommandPdu + Pdu(4, Pdv(Data | Last, pixels.substr(0, 11))), Error::ReceivedDataTooShort},
        {StoreCommandPdu + Pdu(4, Pdv(Data | Last, hugeValue)), Error::ReceivedDataTooShort},
        {StoreCommandPdu + Pdu(4, Pdv(Data, pixels)) + Pdu(5, "\0\0\0\0"s), Error::DataPduExpected},
    };
    for (const auto& [bytes, error] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        Incoming in;
        in.Open().wire.Write(bytes);
        EXPECT_EQ(ErrorOf([&] { in.association->NextRequest(); }), error);
        EXPECT_EQ(in.wire.ReadPdu(), PlainAbort);
        EXPECT_TRUE(in.association->HasEnded());
    }

    Incoming in;
    in.wire.Write(Pdu(5, "\0\0\0\0"s));
    EXPECT_EQ(ErrorOf([&] { in.association->ReadAssociateRequest(); }), Error::BadInitialPduType);
    EXPECT_EQ(in.wire.ReadPdu(), PlainAbort);
}

TEST(Association, AnImageWhoseSenderAbortsOrDiesIsNotDelivered) {
    const std::string unfinished = StoreCommandPdu + Pdu(4, Pdv(Data, Element(tag::PixelData, "abcd")));
    Incoming aborted;
    aborted.Open().wire.Write(unfinished + PlainAbort);
    EXPECT_EQ(ErrorOf([&] { aborted.association->NextRequest(); }), Error::AbortReceived);
    EXPECT_EQ(aborted.wire.ReadPdu(), "");
    EXPECT_EQ(ErrorOf([&] { aborted.association->Send(OnFirstContext(MakeEchoRequest())); }), Error::AbortReceived);

    Incoming died;
    died.Open().wire.Write(unfinished);
    died.wire.Close();
    EXPECT_EQ(ErrorOf([&] { died.association->NextRequest(); }), Error::RemoteDisconnected);
}

TEST(Association, NoPduIsLongerThanEitherSideAllows) {
    for (const auto& [peerMaximum, longest] : {std::pair{0, 16384u}, {65536, 16384u}, {4097, 4096u}}) {
        Incoming in;
        in.Open(peerMaximum);
        const SmartPtr<CMessage> image = MakeImage(700);
        auto sending =
            std::async(std::launch::async, [&] { in.association->Send(OnFirstContext(MakeStoreRequest(image))); });

        EXPECT_EQ(in.wire.ReadPdu()[11], Command | Last);
        std::string dataSet;
        std::string pdu;
        while ((pdu = in.wire.ReadPdu()).at(11) == Data) {
            ASSERT_EQ(pdu.size(), longest);
            dataSet += pdu.substr(12);
        }
        EXPECT_EQ(pdu, Pdu(4, Pdv(Data | Last, pdu.substr(12))));
        EXPECT_TRUE((dataSet + pdu.substr(12)).ends_with(AsText(image->GetFrame(1)->Bytes())));
    }
}

TEST(Association, ADataSetThatCannotBeEncodedLeavesNothingOnTheWire) {
    Incoming in;
    in.Open(0, uid::ExplicitVRLittleEndian);
    DimseMessage request = OnFirstContext(MakeStoreRequest(MakeImage(2)));
    request.dataSet->AddString(tag::PatientID, std::string(70000, 'x'));
    EXPECT_EQ(ErrorOf([&] { in.association->Send(request); }), Error::TooLongForExplicitVR);

    request.dataSet = MakeImage(2);
    request.dataSet->AddInteger(tag::NumberOfFrames, 3);
    EXPECT_EQ(ErrorOf([&] { in.association->Send(request); }), Error::ShortPixelData);

    request.dataSet = Make<CMessage>();
    in.association->Send(request);
    EXPECT_EQ(in.wire.ReadPdu()[11], Command | Last);
    EXPECT_EQ(in.wire.ReadPdu(), Pdu(4, Pdv(Data | Last, "\x08\0\0\0UL\4\0\0\0\0\0"s)));
}

TEST(Association, ARequestedAbortIsSentInPlaceOfTheNextMessage) {
    Incoming in;
    in.Open().association->RequestAbort({.source = 2, .reason = 6});
    EXPECT_EQ(ErrorOf([&] { in.association->Send(OnFirstContext(MakeEchoRequest())); }), Error::AssociationAborted);
    EXPECT_EQ(in.wire.ReadPdu(), Pdu(7, "\0\0\2\6"s));
}

/// An A-ASSOCIATE-AC with these answers.
std::string AcceptPdu(std::vector<CPresCxt> answers) {
    const AssociatePDU accept{"B", "A", {std::move(answers), {.maximumLength = 16384}}};
    return std::string(AsText(EncodeAssociate(PduType::AssociateAccept, accept, 0)));
}

TEST(Association, OpenRaisesUnlessThePeerAccepts) {
    const CPresCxt accepted{.id = 1, .accepted = uid::ImplicitVRLittleEndian};
    const CPresCxt rejected{.id = 1, .result = ContextResult::UserRejection};
    const std::pair<std::string, Error> cases[] = {
        {Pdu(3, "\0\1\3\2"s), Error::AssociationRejected},
        {AcceptPdu({accepted, rejected}), Error::MoreContextsThanOffered},
        {PlainAbort, Error::AbortReceived},
        {Pdu(6, "\0\0\0\0"s), Error::BadInitialPduType},
        {"", Error::RemoteDisconnected},
    };
    const auto listener = ListenOnLoopback();
    const auto open = [](long port) {
        const auto contexts = StorageContext(uid::ImplicitVRLittleEndian);
        return ErrorOf([&] { Make<CAssociationSocketOut>()->Open({Loopback, port, "A", "B"}, contexts); });
    };
    for (const auto& [answer, error] : cases) {
        auto opening = std::async(std::launch::async, open, listener->Port());
        Wire wire(listener->Accept());
        wire.ReadPdu();
        wire.Write(answer);
        wire.Close();
        EXPECT_EQ(opening.get(), error);
    }
    EXPECT_EQ(open(FreePort()), Error::TcpConnectFailed);
    EXPECT_EQ(open(listener->Port() + 65536), Error::TcpConnectFailed);
}

TEST(Association, AnEventReportThatComesBeforeTheReplyIsAnswered) {
    const auto listener = ListenOnLoopback();
    auto provider = std::async(std::launch::async, [&] {
        const auto in = Make<CAssociationSocketIn>(listener->Accept());
        in->ReadAssociateRequest();
        in->Accept();
        const DimseMessage request = in->NextRequest().value();
        DimseMessage report{.contextId = request.contextId};
        report.command->AddUS(tag::CommandField, static_cast<std::uint16_t>(CommandField::NEventReportRequest));
        in->Send(report);
        in->Send(BuildResponseCommand(request, in->Receive().Status()));
        return !in->NextRequest();
    });
    const auto out = Make<CAssociationSocketOut>();
    out->SetEventReportHandler([](const DimseMessage&) { return status::ProcessingFailure; });
    out->Open({Loopback, listener->Port(), "A", "B"}, StorageContext(uid::ImplicitVRLittleEndian));
    out->Send(OnFirstContext(MakeEchoRequest()));

    const DimseMessage reply = out->ReceiveReply();
    EXPECT_EQ(reply.Field(), CommandField::CEchoResponse);
    EXPECT_EQ(reply.Status(), status::ProcessingFailure);
    out->ReleaseAssociation();
    EXPECT_TRUE(provider.get());
}

TEST(Association, AStoreResponseCountsOnlyForItsOwnRequestOnItsOwnContext) {
    // Two contexts for the class, 1 and 3.
    const ScopedSetting twoContexts("TransferSyntax/",
                                    Format("%s* %s", uid::ExplicitVRLittleEndian, uid::ImplicitVRLittleEndian), "");
    const std::pair<const char*, std::function<void(DimseMessage&)>> outOfStep[] = {
        {"to another request",
         [](DimseMessage& response) {
             response.command->AddUS(tag::MessageIDBeingRespondedTo,
                                     response.command->GetUS(tag::MessageIDBeingRespondedTo) + 1);
         }},
        {"to no request",
         [](DimseMessage& response) { response.command->RemoveAttribute(tag::MessageIDBeingRespondedTo); }},
        {"on the other context", [](DimseMessage& response) { response.contextId = response.contextId == 1 ? 3 : 1; }},
    };
    const Value dataSet = Create("DicomDataSet");
    dataSet.Put("SOPClass", uid::SecondaryCaptureImageStorage);
    dataSet.Put("InstanceUID", "1.2.3");
    for (const auto& [what, spoil] : outOfStep) {
        SCOPED_TRACE(what);
        const auto listener = ListenOnLoopback();
        auto provider = std::async(std::launch::async, [&, &spoil = spoil] {
            const auto in = Make<CAssociationSocketIn>(listener->Accept());
            in->ReadAssociateRequest();
            in->Accept();
            const DimseMessage request = in->NextRequest().value();
            DimseMessage response = BuildResponseCommand(request, status::Success);
            spoil(response);
            in->Send(response);
            return ErrorOf([&] { in->NextRequest(); });
        });
        EXPECT_EQ(ErrorOf([&] { dataSet.Call("Send", Loopback, static_cast<long>(listener->Port()), "A", "B"); }),
                  Error::Text);
        EXPECT_EQ(provider.get(), Error::AbortReceived);
    }
}

TEST(Association, AStoreGoesOnAContextThatLosesNothingAndOnALossyOneOnlyWithoutOne) {
    // Plug-ins of the test's own syntaxes, one of which calls itself lossy as it prepares a copy.
    constexpr char LossyPlugin[] = "1.2.826.0.1.3680043.10.543.1";
    constexpr char LosslessPlugin[] = "1.2.826.0.1.3680043.10.543.2";
    const ScopedPlugin lossy(std::string("Compress\\") + LossyPlugin, L"codec_plugin.dll", L"Shorten", L"Double");
    const ScopedPlugin lossless(std::string("Compress\\") + LosslessPlugin, L"codec_plugin.dll", L"Shorten");
    const auto association = Make<CAssociationSocketOut>();
    for (const char* syntax : {LossyPlugin, LosslessPlugin}) {
        association->SetQuality(syntax, short{4});  // the length that the plug-in gives
    }
    const struct {
        std::vector<std::string> accepted;
        std::uint8_t chosen;
        bool isNewInstance;
    } cases[] = {
        {{LossyPlugin, LosslessPlugin}, 3, false},
        {{uid::JPEGExtended, LosslessPlugin}, 3, false},
        {{uid::JPEGExtended, uid::RLELossless, LosslessPlugin}, 3, false},
        {{LossyPlugin, uid::JPEGExtended}, 1, true},
    };
    for (const auto& [accepted, chosen, isNewInstance] : cases) {
        SCOPED_TRACE(testing::PrintToString(accepted));
        std::vector<CPresCxt> contexts;
        for (const std::string& syntax : accepted) {
            const auto id = static_cast<std::uint8_t>(2 * contexts.size() + 1);
            contexts.push_back({.id = id, .abstractSyntax = uid::SecondaryCaptureImageStorage, .accepted = syntax});
        }
        DimseMessage request = MakeStoreRequest(MakeImage(4));
        association->ChooseStoreContext(request, contexts);
        EXPECT_EQ(request.contextId, chosen);
        EXPECT_EQ(request.command->GetString(tag::AffectedSOPInstanceUID) != "1.2.3", isNewInstance);
    }
}

// The peer refuses a data set whose SOP Instance UID is not the one in the command.
TEST(Association, ALossyCopyIsStoredUnderItsNewUid) {
    const TempFolder folder;
    const PeerServer server({"storescp", "+xa", "-od", folder.Path()});
    const auto out = Make<CAssociationSocketOut>();
    out->Open({Loopback, server.Port(), "A", "B"}, StorageContext(uid::JPEGBaseline));
    out->Send(OnFirstContext(MakeStoreRequest(MakeImage(64))));

    const DimseMessage reply = out->ReceiveReply();
    EXPECT_EQ(reply.Status(), status::Success);
    EXPECT_NE(reply.command->GetString(tag::AffectedSOPInstanceUID), "1.2.3");
    out->ReleaseAssociation();
}

}  // namespace
}  // namespace halvane::test
