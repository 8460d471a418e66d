/*
 * Puts a listening DicomServer under load, malformed input and silence, and checks that it still
 * serves others and gives back its threads, address space and port. Small functions nest items in
 * PDUs as byte strings, which RawPeer sends over a plain socket; sound traffic comes from real
 * programs started through Run or BackgroundPeer. The server's events arrive on the test's own
 * thread, so waits go through PumpUntil or a pumping run rather than block. Several tests end by
 * storing one good image, which shows that the server has survived.
 */
#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <utility>

#include <gmock/gmock.h>

#include "net/served_host.h"
#include "net/socket.h"
#include "support/resource_use.h"

#include <tlhelp32.h>

namespace halvane::test {
namespace {

using namespace std::string_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Counted in the output of storescu, which has to run with -v for this to be comparable with the
// images received.
constexpr char Stored[] = "Received Store Response (Success)";

// PDUs by hand, from DICOM PS3.8 section 9.3, so that they can be wrong in ways that no real program allows.

constexpr char AssociateRequest = 1;
constexpr char AssociateReject = 3;
constexpr char DataTransfer = 4;
// Bit 0 marks a command and bit 1 the last fragment: 3 is both, 2 is the end of a data set, and 0
// is data with more to follow.
constexpr char LastOfCommand = 3;
constexpr char LastOfDataSet = 2;
constexpr char PartOfDataSet = 0;

std::string BigEndian(std::uint64_t number, int size) {
    std::string bytes;
    while (size-- > 0) {
        // The size has already been decremented here, so BigEndian(500, 2) appends 500 >> 8 = 0x01
        // and then 0xF4. Bytes above the given size are dropped, and a size over 8 would shift too
        // far.
        bytes += static_cast<char>(number >> 8 * size);
    }
    return bytes;
}

std::string LittleEndian(std::uint64_t number, int size) {
    const std::string bytes = BigEndian(number, size);
    return {bytes.rbegin(), bytes.rend()};
}

std::string Pdu(char type, const std::string& body) {
    // The s suffix matters: it makes a string of one null byte, where a plain literal would turn
    // the sum into pointer arithmetic. The length leaves out the six bytes of the header.
    return type + "\0"s + BigEndian(body.size(), 4) + body;
}

std::string Item(char type, const std::string& body) {
    // An item's length has two bytes, so a body of more than 65535 bytes would get a wrong length.
    return type + "\0"s + BigEndian(body.size(), 2) + body;
}

const std::string ApplicationContextItem = Item(0x10, uid::ApplicationContext);
// The leading 1 is the context's id, which Data uses unless told otherwise.
const std::string PresentationContextItem =
    Item(0x20, "\1\0\0\0"s + Item(0x30, uid::SecondaryCaptureImageStorage) + Item(0x40, uid::ImplicitVRLittleEndian));
const std::string MaximumLengthItem = Item(0x51, BigEndian(16384, 4));

std::string RequestOf(const std::string& items) {
    // Both titles are padded to exactly 16 characters. With the 4 bytes before and the 32 after
    // them, the fixed part is 68 bytes, so the items start at byte 74 of the PDU.
    return Pdu(AssociateRequest, "\0\1\0\0CALLED          CALLING         "s + std::string(32, '\0') + items);
}

std::string Request(const std::string& userItems = MaximumLengthItem) {
    return RequestOf(ApplicationContextItem + PresentationContextItem + Item(0x50, userItems));
}

std::string Rejection(int result, int source, int reason) {
    // Rejection(1, 1, 2) gives ten bytes: 3, 0, the length 0 0 0 4, then 0, 1, 1, 2.
    return Pdu(AssociateReject,
               {'\0', static_cast<char>(result), static_cast<char>(source), static_cast<char>(reason)});
}

std::string Data(char control, const std::string& fragment, char context = 1) {
    // The inner length counts the context and control bytes too, hence the 2: a fragment of 10
    // bytes has an inner length of 12 and a PDU length of 16.
    return Pdu(DataTransfer, BigEndian(fragment.size() + 2, 4) + context + control + fragment);
}

std::string ElementHeader(int group, int element, std::uint64_t length) {
    // Group, element and a four-byte length without a VR, which is the implicit little-endian form
    // that the context proposes and that commands use.
    return LittleEndian(group, 2) + LittleEndian(element, 2) + LittleEndian(length, 4);
}

std::string Command(int field) {
    const auto element = [](int number, const std::string& value) {
        return ElementHeader(0, number, value.size()) + value;
    };
    // Values must have an even length, so the UID gets a null byte, while "1.22" is even already.
    // The zero in 0x0800 announces that a data set follows the command.
    const std::string elements = element(0x0002, uid::SecondaryCaptureImageStorage + "\0"s) +
                                 element(0x0100, LittleEndian(field, 2)) + element(0x0110, LittleEndian(1, 2)) +
                                 element(0x0800, LittleEndian(0, 2)) + element(0x1000, "1.22");
    // The group length comes first and counts the bytes after its own element.
    return element(0, LittleEndian(elements.size(), 4)) + elements;
}

std::string StoreRequest() {
    // This is the command alone; the server now expects a data set, which the callers send, garble
    // or withhold.
    return Data(LastOfCommand, Command(1));
}

std::string PixelsClaiming(std::uint64_t length) {
    // 1000 bytes follow whatever the header claims, so a claim of 1000 is true and one of 2000
    // leaves half of the value out.
    return ElementHeader(0x7FE0, 0x0010, length) + std::string(1000, 'x');
}

// A client that sends its bytes on construction and then falls silent. Its connection lasts as
// long as the object, so the tests let a peer die by destroying it.
class RawPeer {
public:
    /// Has the server accept an association first, unless the bytes are to be the opening.
    RawPeer(long port, bool associated, const std::string& bytes) {
        EXPECT_TRUE(socket_.Connect(Loopback, static_cast<std::uint16_t>(port)));
        socket_.SetTimeouts(Patience, Patience);
        if (associated) {
            Send(Request());
            // Waits by pumping, since the server may need this thread for its events before it can
            // accept. The first byte of the reply is the PDU type.
            EXPECT_TRUE(PumpUntil([this] { return socket_.IsReadable(); }, Patience));
            socket_.Receive(buffer_);
            EXPECT_EQ(buffer_[0], AssociateAccept);
        }
        Send(bytes);
    }

    /// Whether the server ends the connection without a further request.
    bool IsDropped() {
        // Each time the socket is readable, one chunk is read and thrown away, so an abort sent
        // before the close does not hide the end.
        return PumpUntil([this] { return socket_.IsReadable() && HasEnded(); }, Patience);
    }

    /// All that the server sends until it ends the connection.
    std::string Answer() {
        std::string answer;
        bool hasEnded = false;
        PumpUntil(
            [&] {
                while (!hasEnded && socket_.IsReadable()) {
                    std::size_t count = 0;
                    // If Receive fails, count stays 0, so a connection that was reset counts as
                    // ended just like one closed in order.
                    ErrorOf([&] { count = socket_.Receive(buffer_); });
                    answer.append(reinterpret_cast<const char*>(buffer_.data()), count);
                    hasEnded = count == 0;
                }
                return hasEnded;
            },
            Patience);
        // If the time runs out, this is what has arrived so far.
        return answer;
    }

private:
    static constexpr std::chrono::seconds Patience{10};
    static constexpr std::uint8_t AssociateAccept = 2;

    void Send(const std::string& bytes) { socket_.Send(Bytes(bytes.begin(), bytes.end())); }

    bool HasEnded() {
        std::size_t count = 0;
        ErrorOf([&] { count = socket_.Receive(buffer_); });
        return count == 0;
    }

    CSyncSocket socket_;
    Bytes buffer_ = Bytes(4096);
};

int ThreadCount() {
    // The snapshot covers the threads of the whole system, whatever process id is passed, so the
    // loop has to filter by owner.
    const KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    // Thread32First fails unless dwSize is set.
    THREADENTRY32 thread{.dwSize = sizeof thread};
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &thread); more; more = Thread32Next(snapshot.get(), &thread)) {
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    }
    return count;
}

class ServerUnderStress : public ServedHost {
protected:
    // Expects that no image has been received before; a test that calls this twice must clear
    // received_ in between.
    void ExpectOnlyASoundImageArrives() {
        const NoiseFile file(files_, 1, 100);
        Run({"storescu"}, {file.path});
        ASSERT_EQ(received_.size(), 1U);
        EXPECT_TRUE(file.IsIn(received_[0]));
    }

    /// Reading, decompressing and writing an image of some megabytes, as a host does.
    void ExpectTheHostsOwnWorkToSucceed() {
        // 2048 x 2048 pixels of two bytes are 8 MB, which needs room in the address space beside
        // whatever the server holds.
        const NoiseFile large(files_, 2, 2048);
        const Value image = Create("DicomImages").Call("ReadFile", large.path.wstring());
        image.Call("DecompressAll");
        const std::filesystem::path written = files_.NewName();
        image.Call("WriteFile", written.wstring(), true, uid::RLELossless);
        // RLE is lossless, so the pixels must come back exactly after compression and reading.
        EXPECT_TRUE(large.IsIn(Create("DicomImages").Call("ReadFile", written.wstring())));
    }

    /// Where a peer may fall silent.
    const struct {
        bool associated;
        // Byte 80 of the request is two characters into the application context's name: 74 bytes
        // of header and fixed part, 4 of item header, 2 of name. The third entry ends on a whole
        // PDU with the data set still open, and the last one stops inside a PDU.
        std::string bytes;
    } unfinished_[4] = {
        {false, ""},
        {false, Request().substr(0, 80)},
        {true, StoreRequest() + Data(PartOfDataSet, PixelsClaiming(2000))},
        {true, StoreRequest() + Data(LastOfDataSet, PixelsClaiming(1000)).substr(0, 500)},
    };
    // Set while the fixture is constructed, when the server object exists but SetUp has not yet
    // made it listen.
    const int threadsAtRest_ = ThreadCount();
};

TEST_F(ServerUnderStress, EveryImageOfThirtyTwoSendersReachesTheHostOnce) {
    constexpr int Senders = 32;
    constexpr int ImagesEach = 5;
    std::map<std::string, NoiseFile> sent;
    std::string names;
    for (int number = 1; number <= Senders * ImagesEach; ++number) {
        const NoiseFile file(files_, number, 100);
        // One name on each line, because xargs is told below to split at line ends.
        names += PeerArgument(file.path).Text() + '\n';
        sent.emplace(file.uid, file);
    }
    const std::filesystem::path list = files_.Save({names.begin(), names.end()});

    // The first is kept waiting, and the others behind it, until each has its thread.
    const int threadsServing = ThreadCount() + Senders;
    events_->On("AssociationRequest", [&, first = true](IncomingCall&) mutable {
        // Gives up after 1000 waits of 20 ms, about 20 seconds, so that a shortage of threads
        // cannot hang the test.
        for (int tries = 0; first && ThreadCount() < threadsServing && tries < 1000; ++tries) {
            Sleep(20);
        }
        first = false;
    });
    // 160 files at 5 for each program make 32 runs of storescu, and -P lets them run at once.
    const std::string output = Run({"xargs", "-a", list, "-d", "\\n", "-n", std::to_string(ImagesEach), "-P",
                                    std::to_string(Senders), "storescu", "-v", "--required"});

    EXPECT_EQ(Occurrences(output, Stored), sent.size()) << output;
    EXPECT_EQ(received_.size(), sent.size());
    for (const Value& image : received_) {
        // Extracting removes the entry, so an image that arrives twice finds nothing the second
        // time and fails.
        const auto file = sent.extract(image.Get("InstanceUID").Text());
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(file.mapped().IsIn(image));
    }
    EXPECT_THAT(errors_, testing::IsEmpty());
}

TEST_F(ServerUnderStress, RubbishCostsOneAssociation) {
    // Most cases contradict themselves in a length. A maximum length of 6, for example, is used up
    // by the 4 length bytes, the context and the control byte, which leaves no room for data; the
    // 4 GB request overwrites the six header bytes of a good one.
    const struct {
        const char* name;
        bool associated;
        std::string bytes;
    } cases[] = {
        {"another protocol", false, "GET /%s%n HTTP/1.1\r\n\r\n"},
        {"a request of 4 GB", false, "\1\0\xFF\xFF\xFF\xFF"s + Request().substr(6)},
        {"a request cut short", false, Pdu(AssociateRequest, Request().substr(6, 100))},
        {"a UID longer than its item", false, Request(Item(0x56, BigEndian(500, 2) + "1.2"))},
        {"no room in a PDU", false, Request(Item(0x51, BigEndian(6, 4)))},
        {"data before a request", false, StoreRequest()},
        {"a second request", true, Request()},
        {"a value longer than its PDU", true, Pdu(DataTransfer, BigEndian(500, 4) + "\1\3..")},
        {"a value shorter than its header", true, Pdu(DataTransfer, BigEndian(1, 4) + "\1\3..")},
        {"a context never agreed", true, Data(LastOfCommand, Command(1), 99)},
        {"a command that is no data set", true, Data(LastOfCommand, std::string(99, '\x7F'))},
        {"an unknown command", true, Data(LastOfCommand, Command(0x40)) + Data(LastOfDataSet, PixelsClaiming(1000))},
        {"a command in place of data", true, StoreRequest() + StoreRequest()},
        {"half an image", true, StoreRequest() + Data(LastOfDataSet, PixelsClaiming(2000))},
        {"an image of 4 GB", true, StoreRequest() + Data(LastOfDataSet, PixelsClaiming(0xFFFFFFF0))},
    };
    for (const auto& [name, associated, bytes] : cases) {
        SCOPED_TRACE(name);
        errors_.clear();
        EXPECT_TRUE(RawPeer(port_, associated, bytes).IsDropped());
        // The error may be reported after the connection has ended, so it gets its own wait.
        EXPECT_TRUE(PumpUntil([&] { return !errors_.empty(); }, std::chrono::seconds(5)));
    }
    ExpectOnlyASoundImageArrives();
}

TEST_F(ServerUnderStress, ARequestWithoutAnApplicationOrAPresentationContextIsRejectedBeforeTheHostIsAsked) {
    bool isAsked = false;
    events_->On("AssociationRequest", [&](IncomingCall&) { isAsked = true; });
    const std::string userInformation = Item(0x50, MaximumLengthItem);
    const struct {
        const char* name;
        std::string request;
        std::string answer;
        const char* reason;
    } cases[] = {
        {"9 MB of zeros", Pdu(AssociateRequest, std::string(9'000'000, '\0')), Rejection(1, 1, 2),
         "application-context-name-not-supported"},
        {"no application context", RequestOf(PresentationContextItem + userInformation), Rejection(1, 1, 2),
         "application-context-name-not-supported"},
        {"an application context without a name", RequestOf(Item(0x10, "") + PresentationContextItem + userInformation),
         Rejection(1, 1, 2), "application-context-name-not-supported"},
        {"no presentation context", RequestOf(ApplicationContextItem + userInformation), Rejection(1, 2, 1),
         "Service-provider (ACSE related function), Reason = no-reason-given"},
    };
    for (const auto& [name, request, answer, reason] : cases) {
        SCOPED_TRACE(name);
        errors_.clear();
        // An exact comparison: the ten bytes of the rejection, and nothing between them and the
        // close.
        EXPECT_EQ(RawPeer(port_, false, request).Answer(), answer);
        EXPECT_TRUE(PumpUntil([&] { return !errors_.empty(); }, std::chrono::seconds(5)));
        EXPECT_THAT(errors_, ElementsAre(AllOf(HasSubstr("Association Request Rejected"), HasSubstr(reason))));
    }
    // Checked before the sound image is sent, since that association rightly asks the host and
    // would set the flag.
    EXPECT_FALSE(isAsked);
    ExpectOnlyASoundImageArrives();
}

// Under Wine a thread takes more than 2 MB of a process's address space, of which a 32-bit host has 2 GB.
TEST_F(ServerUnderStress, AThousandSilentConnectionsHoldNoThreadsAndLeaveRoomForAnEchoAndTheHostsOwnWork) {
    constexpr int Silent = 1000;
    // 64 KB for each of 1000 connections allows about 65 MB in total, far less than a thread for
    // each would take.
    constexpr std::int64_t MostSpaceEach = 64 << 10;
    const int threadsListening = ThreadCount();
    const auto spaceBefore = static_cast<std::int64_t>(ReservedBytes());
    std::list<CSyncSocket> silent(Silent);
    for (CSyncSocket& socket : silent) {
        ASSERT_TRUE(socket.Connect(Loopback, static_cast<std::uint16_t>(port_)));
    }
    // The server accepts in turn, so it has them all by the time that it answers.
    Run({"echoscu"});
    EXPECT_LT(ThreadCount(), threadsListening + 8);
    // Signed, since what the tests before gave back may outweigh it.
    EXPECT_LT(static_cast<std::int64_t>(ReservedBytes()) - spaceBefore, Silent * MostSpaceEach);
    ExpectTheHostsOwnWorkToSucceed();

    silent.clear();
    // Closing the clients must bring the count back to what it was before they came.
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsListening; }));
    Run({"echoscu"});
}

TEST_F(ServerUnderStress, AConnectionWhoseRequestHasNotComeWhenTheTimeRunsOutIsClosedWithoutAnAbort) {
    constexpr std::chrono::seconds Limit{20};
    const ScopedSetting shortest("Timeout", Limit.count(), 60);
    struct Peer {
        CSyncSocket socket;
        // Empty for as long as the server keeps the connection open.
        std::optional<std::chrono::steady_clock::duration> closedAfter;
    };
    // One says nothing, and the other sends a byte of its request every second.
    Peer silent;
    Peer slow;
    ASSERT_TRUE(silent.socket.Connect(Loopback, static_cast<std::uint16_t>(port_)));
    ASSERT_TRUE(slow.socket.Connect(Loopback, static_cast<std::uint16_t>(port_)));
    const auto start = std::chrono::steady_clock::now();
    const std::string request = Request();
    std::size_t sent = 0;
    Bytes buffer(64);
    PumpUntil(
        [&] {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // Byte n goes out once n seconds have passed, so some 20 bytes are sent by the limit,
            // far short of the 74 before the first item. Steady progress must not extend the time.
            if (sent < request.size() && elapsed >= std::chrono::seconds(sent)) {
                // The server may have closed already, and a failed send must not end the test.
                ErrorOf([&] { slow.socket.Send(Bytes{static_cast<std::uint8_t>(request[sent])}); });
                ++sent;
            }
            for (Peer* peer : {&silent, &slow}) {
                if (!peer->closedAfter && peer->socket.IsReadable()) {
                    std::size_t count = 0;
                    ErrorOf([&] { count = peer->socket.Receive(buffer); });
                    // An abort would arrive as bytes before the end and make the count positive.
                    EXPECT_EQ(count, 0U) << "the server sent something before it closed";
                    peer->closedAfter = elapsed;
                }
            }
            return silent.closedAfter && slow.closedAfter;
        },
        Limit + std::chrono::seconds(10));
    for (const Peer* peer : {&silent, &slow}) {
        ASSERT_TRUE(peer->closedAfter);
        EXPECT_GT(*peer->closedAfter, Limit - std::chrono::seconds(1));
        EXPECT_LT(*peer->closedAfter, Limit + std::chrono::seconds(3));
    }
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(PumpUntil([&] { return errors_.size() == 2; }));
}

TEST_F(ServerUnderStress, PeersThatStallHoldUpNobodyAndLeaveNothingWhenTheyDie) {
    const int threadsListening = ThreadCount();
    std::list<RawPeer> stalled;
    for (const auto& [associated, bytes] : unfinished_) {
        stalled.emplace_back(port_, associated, bytes);
    }
    ExpectOnlyASoundImageArrives();

    stalled.clear();
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsListening; }));
    // The check below expects exactly one image, so the one from the first round has to go.
    received_.clear();
    ExpectOnlyASoundImageArrives();
}

TEST_F(ServerUnderStress, ReleasingTheServerEndsEverythingAndAcknowledgesNoLostImage) {
    std::list<RawPeer> stalled;
    for (const auto& [associated, bytes] : unfinished_) {
        stalled.emplace_back(port_, associated, bytes);
    }
    Value unanswered;
    // Keeping the request without answering leaves findscu waiting and gives the test an object
    // that outlives the server.
    events_->On("QueryRequest", [&](IncomingCall& call) { unanswered = call[0]; });
    std::list<BackgroundPeer> peers;
    peers.emplace_back(Calling({"findscu", "-W", "-k", "PatientName"}));
    const NoiseFile file(files_, 1, 100);
    for (int sender = 0; sender < 8; ++sender) {
        peers.emplace_back(Calling({"storescu", "-v", "--required", "--repeat", "100000"}, {file.path}));
    }
    // From here the server is known to be busy, with a query open and images streaming in.
    ASSERT_TRUE(PumpUntil([&] { return unanswered.Object() && received_.size() >= 100; }));

    // The sink goes first, so received_ is final from here on and can be compared with the
    // acknowledgements.
    events_.reset();
    const auto releasing = std::chrono::steady_clock::now();
    server_ = Value();
    // A host that lets go of its server must not wait long, however busy the server was.
    EXPECT_LT(std::chrono::steady_clock::now() - releasing, std::chrono::seconds(5));

    EXPECT_FALSE(IsPortTaken(port_));
    std::size_t acknowledged = 0;
    for (const BackgroundPeer& peer : peers) {
        acknowledged += Occurrences(peer.Wait().output, Stored);
    }
    // A sender may miss the reply to an image that did arrive, so fewer is fine; more would mean
    // that an image was confirmed which the host never got.
    EXPECT_LE(acknowledged, received_.size());
    for (RawPeer& peer : stalled) {
        EXPECT_TRUE(peer.IsDropped());
    }
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsAtRest_; }));
    // The kept request is still a usable object, but it must report that its connection has gone.
    EXPECT_EQ(ErrorOf([&] { unanswered.Call("SendStatus", 0); }), Error::ConnectionClosed);
    // A new server can take the same port at once, so the old one has let go of it.
    EXPECT_TRUE(Create("DicomServer").Call("Listen", port_).Bool());
}

}  // namespace
}  // namespace halvane::test
