/*
 * Exercises the module's DICOM networking over loopback, once as server and once as caller.
 * RequestTarget keeps one server listening: Seeds records what peer tools send to it, and Run
 * sends an input to the same port and judges the first byte that comes back. ResponseTarget has
 * the module call a provider whose side is recorded from a PeerArchive or played from the input,
 * after a leading byte that names the operation.
 */
#include "exercise.h"
#include "findings.h"
#include "loopback.h"
#include "support/event_sink.h"
#include "support/network.h"
#include "target.h"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

constexpr char SmallImage[] = "SC_rgb_small_odd.dcm";
constexpr long Success = 0;
constexpr long Pending = 0xFF00;

class RequestTarget : public Target {
public:
    // The handlers are attached before the server listens, so no caller can connect while they are
    // absent.
    RequestTarget() {
        images_.Call("ReadFile", SampleFile(SmallImage).wstring());
        events_.On("ImageReceived", [](IncomingCall& call) {
            Dump(call[0]);
            Render(call[0]);
            call.Set(2, Success);
        });
        events_.On("VerifyReceived", [](IncomingCall& call) { call.Set(0, Success); });
        events_.On("QueryRequest", [this](IncomingCall& call) { Answer(call[0]); });
        if (!server_.Call("ListenSpecific", port_, Loopback).Bool()) {
            throw std::runtime_error("The server cannot listen");
        }
    }

    std::vector<Bytes> Seeds() override {
        const TempFolder retrieved;
        const fs::path image = SampleFile(SmallImage);
        const PeerCommand callers[] = {
            {"echoscu", "--repeat", "2"},
            {"echoscu", "--abort"},
            {"storescu", "--required", "--user", "name", "--password", "word", image, image},
            {"storescu", "--required", "--propose-implicit", SampleFile("rtplan.dcm")},
            {"storescu", "--required", "--max-send-pdu", "4096", SampleFile("MR_small.dcm")},
            {"storescu", "--required", "--propose-rle", SampleFile("SC_rgb_rle_2frame.dcm")},
            {"findscu", "-S", "--cancel", "1", "-k", "QueryRetrieveLevel=STUDY", "-k", "PatientName=A*"},
            {"movescu", "-k", "QueryRetrieveLevel=PATIENT", "-k", "PatientID=1"},
            {"getscu", "-od", retrieved.Path(), "-k", "QueryRetrieveLevel=PATIENT", "-k", "PatientID=1"},
        };
        const LoopbackPort tap;
        std::vector<Bytes> seeds;
        // Each command is copied, because the address goes in behind the program's name: echoscu
        // --abort becomes echoscu, address, tap port, --abort. Recording has to start before the
        // peer, which connects to the tap and not to port_.
        for (PeerCommand caller : callers) {
            caller.insert(caller.begin() + 1, {Loopback, std::to_string(tap.Number())});
            auto conversation = tap.Record(port_);
            RunPeerPumping(caller);
            seeds.push_back(conversation.get().requests);
        }
        return seeds;
    }

    bool Run(const fs::path& input) override {
        // The first byte of a DICOM upper layer PDU is its type. An input thus counts as accepted
        // once the association is, whatever happens to later messages.
        constexpr std::uint8_t AssociateAccept = 2;
        auto call = Call(port_, ReadBytes(input));
        // The wait of zero seconds only polls, so pumping goes on until the exchange ends. Going
        // straight to get() would block this thread.
        PumpUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const Bytes responses = call.get();
        return !responses.empty() && responses.front() == AssociateAccept;
    }

private:
    // A C-FIND gets its own request back as the single match, and operations other than C-FIND and
    // C-GET get no data. The final status has its own Attempt, so it is still tried when the first
    // part fails.
    void Answer(const Value& connection) const {
        Attempt([&] {
            Dump(connection.Get("Request"));
            const std::string operation = connection.Get("Operation").Text();
            if (operation == "C-FIND") {
                connection.Call("SendData", connection.Get("Request"), Pending);
            } else if (operation == "C-GET") {
                connection.Call("SendImages", images_);
            }
        });
        Attempt([&] { connection.Call("SendStatus", Success); });
    }

    const long port_ = FreePort();
    const Value images_ = Create("DicomImages");
    const Value server_ = Create("DicomServer");
    // Declared last because it is built from server_, and so that it is destroyed before the
    // images_ that a handler uses.
    EventSink events_{server_};
};

/// The first byte of an input chooses the operation; the rest is the provider's side of it.
class ResponseTarget : public Target {
public:
    std::vector<Bytes> Seeds() override {
        const PeerArchive archive({SampleFile(SmallImage), SampleFile("MR_small.dcm")});
        std::vector<Bytes> seeds;
        for (std::uint8_t operation = 0; operation < OperationCount; ++operation) {
            auto conversation = provider_.Record(archive.Port());
            Perform(operation);
            Bytes& seed = seeds.emplace_back(conversation.get().responses);
            seed.insert(seed.begin(), operation);
        }
        return seeds;
    }

    bool Run(const fs::path& input) override {
        const Bytes bytes = ReadBytes(input);
        if (bytes.empty()) {
            return false;
        }
        // Held in a variable so that it lives until Perform has finished. A leading byte of 7
        // gives 7 % 3 = 1, which is Get.
        const auto answering = provider_.Answer({bytes.begin() + 1, bytes.end()});
        return Attempt([&] { Perform(bytes.front() % OperationCount); });
    }

private:
    // Seeds and stored inputs carry these numbers, so a new order would change what they mean.
    enum Operation { Find, Get, Store, OperationCount };

    void Perform(int operation) const {
        if (operation == Store) {
            image_.Call("Send", Loopback, provider_.Number(), "HALVANE", PeerArchive::Title);
            return;
        }
        const Value query = Create("DicomQuery");
        query.Put("Node", Loopback);
        query.Put("Port", provider_.Number());
        query.Put("CallingAE", "HALVANE");
        query.Put("CalledAE", PeerArchive::Title);
        // The archive in Seeds holds this same image, so its PatientID finds a match.
        if (operation == Get) {
            query.Put("PatientID", image_.Get("PatientID"));
        }
        std::ranges::for_each(query.Call(operation == Get ? "GetImages" : "DoQuery").Items(), &Dump);
    }

    const LoopbackPort provider_;
    const Value image_ = ReadImage(SampleFile(SmallImage));
};

}  // namespace

std::unique_ptr<Target> MakeRequestTarget() {
    return std::make_unique<RequestTarget>();
}

std::unique_ptr<Target> MakeResponseTarget() {
    return std::make_unique<ResponseTarget>();
}

}  // namespace halvane::test
