/*
 * Runs a connection object against real peer programs on this computer and judges it by what those
 * peers store, print and answer. A typical test starts a server or an archive, proposes contexts,
 * opens the association with SetDestination, runs an operation, and then reads the status
 * properties or the files in the peer's folder. Contexts come before the opening because DICOM
 * negotiates them as the association is made. Connections created by a DicomServer can finish
 * their work later, so those tests wait, either with Wait or by pumping events until
 * ActionComplete arrives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "data/sources.h"
#include "frame/uids.h"
#include "platform/format.h"
#include "support/event_sink.h"
#include "support/host.h"
#include "support/network.h"

// A DicomConnection as the user of other makers' services.

namespace halvane::test {
namespace {

using testing::ElementsAre;

// WriteStudy derives its other UIDs from this one and Keys asks for it, so a query with Keys
// matches the copies and nothing else.
constexpr const char* Study = "1.2.826.0.1.99.1";

// Reads with the module itself, so two results compared with each other have passed through the
// same decoder.
Value ReadImage(const std::filesystem::path& file) {
    return Create("DicomImages").Call("ReadFile", file.wstring());
}

// Compares well across syntaxes, because the bytes are the decoded pixels and not the encoded
// stream of the file.
std::vector<std::uint8_t> PixelsOf(const std::filesystem::path& file) {
    return ReadImage(file).Get("Pixels").Bytes();
}

// The empty braces are the end iterator. A directory is listed in no fixed order, so a caller that
// takes element 0 needs a folder where just one file is expected.
std::vector<std::filesystem::path> FilesIn(const TempFolder& folder) {
    return {std::filesystem::directory_iterator(folder.Path()), {}};
}

/// Copies of a CT image, as the instances of one study.
std::vector<std::filesystem::path> WriteStudy(const TempFolder& folder, int count) {
    // One image object is changed and written repeatedly. The pixels stay those of the sample,
    // which lets a retrieval test compare what it receives with CT_small.dcm.
    const Value image = ReadImage(SampleFile("CT_small.dcm"));
    image.Put("StudyUID", Study);
    image.Put("SeriesUID", Study + std::string(".1"));
    for (int number = 1; number <= count; ++number) {
        // A peer tells instances apart by this UID, so it must differ between copies: number 2
        // gets 1.2.826.0.1.99.1.1.2, under the series 1.2.826.0.1.99.1.1.
        image.Put("InstanceUID", Format("%s.1.%i", Study, number));
        image.Call("WriteFile", (folder / std::to_string(number)).wstring(), true);
    }
    return FilesIn(folder);
}

// The level is added by tag, (0008,0052) being Query/Retrieve Level, and should be the same as the
// level named in the Find, Get or Move that takes these keys.
Value Keys(const char* level) {
    Value keys = Create("DicomDataSet");
    keys.Get("Attributes").Call("Add", 0x0008, 0x0052, level);
    keys.Put("StudyUID", Study);
    return keys;
}

// Returns the new context, so that a caller can still restrict its syntaxes or ask for a role
// before the association is opened.
Value Propose(const Value& connection, const std::string& sopClass) {
    return connection.Get("Contexts").Call("Add", sopClass);
}

// The two titles are the calling one and then the called one. The called title matters to peers
// that choose their data by it, as the worklist server does.
void Open(const Value& connection, long port, const char* calledAE = PeerArchive::Title) {
    connection.Call("SetDestination", Loopback, port, "HALVANE", calledAE);
}

void ProposeRetrieval(const Value& connection) {
    for (const char* sopClass : {uid::StudyRootFind, uid::StudyRootGet, uid::StudyRootMove}) {
        Propose(connection, sopClass);
    }
    // In a C-GET the images come back over the same association as store requests, so the
    // requestor has to take the SCP role for their class. A C-MOVE needs no such context here, as
    // the archive sends to a third party.
    Propose(connection, uid::CTImageStorage).Put("RequestorSCPRole", true);
}

/// Has storescp, with PDUs as small as it allows, store an image in one syntax. Returns the file that it wrote.
std::filesystem::path Store(const Value& image, const char* syntax, const TempFolder& folder) {
    // With +xa the peer accepts whichever syntax is offered, and with +B it writes the data set
    // exactly as received, so the file shows the bytes that were sent and not a conversion by the
    // peer.
    const PeerServer server({"storescp", "+xa", "+B", "--max-pdu", "4096", "-od", folder.Path()});
    const Value connection = Create("DicomConnection");
    // A single syntax in the single context leaves the module nothing else to send in.
    Propose(connection, image.Get("SOPClass").Text()).Put("OfferedTS", syntax);
    Open(connection, server.Port());
    connection.Call("SendImages", image);
    // An ASSERT cannot be used in a function that returns a value. If nothing was stored, at(0)
    // below throws and ends the test that way.
    EXPECT_EQ(connection.Get("LastStatus").Long(), 0) << server.Output();
    connection.Call("Close");
    return FilesIn(folder).at(0);
}

TEST(ConnectionAsUser, PixelsArriveBitForBitInEveryLosslessSyntax) {
    const struct {
        const char* file;
        const char* syntax;
        const char* decoder;
    } cases[] = {
        {"CT_small.dcm", uid::ImplicitVRLittleEndian, "dcmconv"},
        {"CT_small.dcm", uid::ExplicitVRBigEndian, "dcmconv"},
        {"CT_small.dcm", uid::JPEGLosslessFirstOrder, "dcmdjpeg"},
        {"CT_small.dcm", uid::RLELossless, "dcmdrle"},
        {"SC_rgb_rle_2frame.dcm", uid::RLELossless, "dcmdrle"},
        {"SC_rgb_rle_2frame.dcm", uid::ExplicitVRLittleEndian, "dcmconv"},
    };
    for (const auto& [file, syntax, decoder] : cases) {
        SCOPED_TRACE(Format("%s as %s", file, syntax));
        const TempFolder folder;
        const std::filesystem::path stored = Store(ReadImage(SampleFile(file)), syntax, folder);
        // Comes first because the pixels alone would also agree if the image had gone over in some
        // other lossless syntax.
        EXPECT_EQ(ReadDataSetFile(stored)->TransferSyntax(), syntax);
        // The peer's own tool undoes the encoding, with +te asking for Explicit VR Little Endian.
        // The step is asserted because the next line needs its output.
        ASSERT_EQ(RunPeer({decoder, "+te", stored, folder / "decoded"}).status, 0);
        EXPECT_EQ(PixelsOf(folder / "decoded"), PixelsOf(SampleFile(file)));
    }
}

TEST(ConnectionAsUser, ALossyCopyIsANewInstanceInItsCommandAsInItsDataSet) {
    const TempFolder folder;
    const Value image = ReadImage(SampleFile("SC_rgb_rle.dcm"));
    const SmartPtr<CMessage> stored = ReadDataSetFile(Store(image, uid::JPEGBaseline, folder));
    // Lossy compression changes the pixels, and by the standard the result may not keep the UID of
    // its source.
    EXPECT_NE(stored->GetString(tag::SOPInstanceUID), image.Get("InstanceUID").Text());
    // With +B storescp fills the file's meta information from the store command and leaves the
    // data set alone, so comparing the two UIDs compares the command with the data set.
    EXPECT_EQ(stored->GetString(tag::SOPInstanceUID), stored->Command()->GetString(tag::MediaStorageSOPInstanceUID));
}

/// The syntaxes of the setting TransferSyntax, each proposed in a context of its own.
std::string EachAlone(std::initializer_list<const char*> syntaxes) {
    // The star after a syntax gives it its own context, and a blank goes between entries but not
    // before the first: {A, B} becomes "A* B*".
    std::string setting;
    for (const char* syntax : syntaxes) {
        setting.append(setting.empty() ? "" : " ").append(syntax).append("*");
    }
    return setting;
}

TEST(ConnectionAsUser, AnImageGoesOnAnAcceptedContextThatCanTakeIt) {
    constexpr char JPEG2000Lossless[] = "1.2.840.10008.1.2.4.90";
    constexpr char JPEG2000[] = "1.2.840.10008.1.2.4.91";
    const TempFolder made;
    const std::filesystem::path losslessCT = made / "lossless_ct.dcm";
    // Without options dcmcjpeg writes lossless first-order JPEG. The list lossyOrRle does not
    // offer that syntax, so this file has to be decoded and encoded again to be sent.
    ASSERT_EQ(RunPeer({"dcmcjpeg", SampleFile("CT_small.dcm"), losslessCT}).status, 0);
    // The last syntax is appended by hand and has no star, unlike the three before it.
    const std::string asConfigured =
        EachAlone({uid::JPEGLSLossless, JPEG2000Lossless, uid::JPEGBaseline}) + " " + uid::ExplicitVRLittleEndian;
    const std::string lossyOrNative = EachAlone({uid::JPEGExtended, uid::ExplicitVRLittleEndian});
    const std::string lossyOrLossless = EachAlone({uid::JPEGExtended, uid::JPEGLosslessFirstOrder, uid::RLELossless});
    const std::string lossyOrRle = EachAlone({uid::JPEGBaseline, uid::JPEGExtended, uid::RLELossless});
    // storescp accepts every context.
    const struct {
        // A reference, so the strings above must outlive the table. It also means that a case must
        // name one of them and not a temporary.
        const std::string& proposed;
        std::filesystem::path file;
        // An empty string leaves the choice of context to the module.
        const char* preferred;
        Error error;
        /// In which it arrives, or which the error names.
        const char* syntax;
    } cases[] = {
        {asConfigured, SampleFile("MR_small_jp2klossless.dcm"), "", NoError, JPEG2000Lossless},
        {asConfigured, SampleFile("SC_rgb_jpeg_dcmtk.dcm"), "", NoError, uid::JPEGBaseline},
        {asConfigured, SampleFile("CT_small.dcm"), "", NoError, uid::ExplicitVRLittleEndian},
        // No context is in its own syntax, and the module cannot decode it for another.
        {asConfigured, SampleFile("JPEG2000.dcm"), "", Error::UnsupportedTransferSyntax, JPEG2000},
        // Without a context in its own syntax, the first of the others that loses nothing, in the order of proposal.
        {asConfigured, SampleFile("SC_rgb_rle.dcm"), "", NoError, uid::ExplicitVRLittleEndian},
        {lossyOrNative, SampleFile("SC_rgb_rle.dcm"), "", NoError, uid::ExplicitVRLittleEndian},
        {lossyOrNative, SampleFile("SC_rgb_jpeg_gdcm.dcm"), "", NoError, uid::ExplicitVRLittleEndian},
        {lossyOrLossless, SampleFile("CT_small.dcm"), "", NoError, uid::JPEGLosslessFirstOrder},
        {lossyOrRle, losslessCT, "", NoError, uid::RLELossless},
        {lossyOrRle, SampleFile("SC_rgb_small_odd.dcm"), "", NoError, uid::RLELossless},
        // The host's own choice stands, or fails as before.
        {asConfigured, SampleFile("SC_rgb_small_odd.dcm"), uid::JPEGBaseline, NoError, uid::JPEGBaseline},
        {asConfigured, SampleFile("CT_small.dcm"), uid::JPEGBaseline, Error::BaselineNeeds8Bits, uid::JPEGBaseline},
        {asConfigured, SampleFile("MR_small_jp2klossless.dcm"), uid::ExplicitVRLittleEndian,
         Error::UnsupportedTransferSyntax, JPEG2000Lossless},
        {lossyOrNative, SampleFile("SC_rgb_rle.dcm"), uid::JPEGExtended, NoError, uid::JPEGExtended},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(
            Format("%s preferring %s, proposing %s", given.file.filename().string(), given.preferred, given.proposed));
        // The setting, folder, server and connection are new in each round, so neither a stored
        // file nor a negotiated context carries over to the next case.
        const ScopedSetting syntaxes("TransferSyntax/", given.proposed, "");
        const TempFolder folder;
        const PeerServer server({"storescp", "-v", "+xa", "-od", folder.Path()});
        const Value connection = Create("DicomConnection");
        connection.Put("PreferredTS", given.preferred);
        Open(connection, server.Port());
        std::string raised;
        EXPECT_EQ(ErrorOf([&] {
                      // ErrorOf yields just the code, so the description is kept on the way
                      // through and the exception thrown on for ErrorOf to see.
                      try {
                          connection.Call("SendImages", given.file.wstring());
                      } catch (const HostError& error) {
                          raised = error.description;
                          throw;
                      }
                  }),
                  given.error);
        connection.Call("Close");
        // The peer is a separate process. Its folder is listed only after it reports the release,
        // by which time it has dealt with the stores that came before.
        EXPECT_TRUE(server.WaitForOutput("Association Release")) << server.Output();
        const std::vector<std::filesystem::path> stored = FilesIn(folder);
        EXPECT_EQ(stored.size(), given.error == NoError ? 1U : 0U);
        // The count above is an EXPECT and does not stop the test, so stored[0] is reached only
        // when there is exactly one file.
        if (given.error != NoError) {
            EXPECT_THAT(raised, testing::HasSubstr(given.syntax));
        } else if (stored.size() == 1) {
            // -Un makes dcmdump print the UID in digits and not by name. The brackets make the
            // match exact: without them 1.2.840.10008.1.2.1 would also be found within
            // 1.2.840.10008.1.2.1.99.
            EXPECT_THAT(RunPeer({"dcmdump", "-Un", "+P", "0002,0010", stored[0]}).output,
                        testing::HasSubstr(Format("[%s]", given.syntax)))
                << server.Output();
        }
    }
}

TEST(ConnectionAsUser, OneAssociationVerifiesSurvivesAnUnreadableFileAndSendsAModifiedOne) {
    const TempFolder folder;
    const PeerServer server({"storescp", "-v", "-od", folder.Path()});
    const Value connection = Create("DicomConnection");
    Open(connection, server.Port());
    connection.Call("SendVerify");
    EXPECT_EQ(connection.Get("LastStatus").Long(), 0);
    // The file fails to open on this side, before there is anything to send, and the association
    // must still carry the next request.
    EXPECT_EQ(ErrorOf([&] { connection.Call("SendImages", (folder / "absent").wstring()); }), Error::OpenForReading);

    // Holds just the attribute to replace; the image itself is named by its file and not read by
    // the test.
    const Value modifier = Create("DicomDataSet");
    modifier.Put("PatientID", "RENAMED");
    connection.Call("SendModifiedImages", SampleFile("MR_small.dcm").wstring(), modifier);
    connection.Call("Close");
    EXPECT_TRUE(server.WaitForOutput("Association Release")) << server.Output();
    EXPECT_EQ(ReadImage(FilesIn(folder).at(0)).Get("PatientID").Text(), "RENAMED");
}

TEST(ConnectionAsUser, ARejectionOrAnAbortIsAnErrorAndNoImageCountsAsStored) {
    const PeerServer refusing({"storescp", "--refuse"});
    EXPECT_EQ(ErrorOf([&] { Open(Create("DicomConnection"), refusing.Port()); }), Error::AssociationRejected);

    // One option aborts after the store request has been received but before it is answered, the
    // other while it is still being received.
    for (const char* option : {"--abort-after", "--abort-during"}) {
        const PeerServer aborting({"storescp", "--ignore", option});
        const Value connection = Create("DicomConnection");
        Open(connection, aborting.Port());
        // Which error appears depends on whether the abort message is read before the loss of the
        // connection is noticed, so several are accepted.
        EXPECT_THAT(ErrorOf([&] { connection.Call("SendImages", ReadImage(SampleFile("CT_small.dcm"))); }),
                    testing::AnyOf(Error::AbortReceived, Error::SocketDisconnected, Error::RemoteDisconnected))
            << option;
        EXPECT_EQ(connection.Get("NumberCompleted").Long(), 0);
        // No response arrived, so the status must not be 0, which would mean that the image was
        // stored.
        EXPECT_EQ(connection.Get("LastStatus").Long(), -1);
    }
}

/// The words of what a Linux program prints.
std::vector<std::string> WordsOf(const PeerCommand& command) {
    const PeerResult result = RunPeer(command);
    EXPECT_EQ(result.status, 0) << result.output;
    // Stream extraction splits at blanks and line ends alike, so columns and lines both become
    // separate words.
    std::istringstream output(result.output);
    return {std::istream_iterator<std::string>(output), {}};
}

/// The near end, as "address:port", of the one connection to a port on this computer, as the system lists it.
std::string ListedEndConnectedTo(long port) {
    // Filtering by destination port picks the client's end, since the server has that port as its
    // source. With a state given, ss leaves out its state column, which makes the local address
    // the third. None or several matches give an empty string.
    const std::vector<std::string> listed =
        WordsOf({"sh", "-c", Format("ss -tnH state established '( dport = :%i )' | awk '{print $3}'", port)});
    return listed.size() == 1 ? listed[0] : "";
}

/// Every address of this computer, as the system lists it.
std::vector<std::string> OwnAddresses() {
    std::vector<std::string> addresses = WordsOf({"hostname", "--all-ip-addresses"});
    // The hostname option leaves out the loopback address, so it is added here.
    addresses.emplace_back(Loopback);
    return addresses;
}

TEST(ConnectionAsUser, KnowsTheAddressesOfBothEndsOnceConnectedUntilItIsClosed) {
    const PeerServer server({"storescp", "--ignore", "--abort-after"});
    const Value connection = Create("DicomConnection");
    const auto expectNone = [&](const char* moment) {
        // These three raise an error without an association, where an empty text or a zero could
        // be taken for an answer.
        for (const char* member : {"RemoteIP", "LocalIP", "LocalPort"}) {
            EXPECT_EQ(ErrorOf([&] { connection.Get(member); }), Error::NoAssociationOpen) << member << " " << moment;
        }
    };
    expectNone("before");

    // The host is given by name, so RemoteIP has to show the address that it resolved to and not
    // repeat the argument.
    connection.Call("SetDestination", "localhost", server.Port(), "HALVANE", "STORESCP");
    // The capture "listed" is filled once, here, while the connection is established. After the
    // peer's abort the system may no longer list it, so the later check compares with this copy.
    const auto expectBothEnds = [&, listed = ListedEndConnectedTo(server.Port())](const char* moment) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(connection.Get("RemoteIP").Text(), Loopback);
        // An address of this computer, which a host can give to others, not the one that the connection happens to use.
        EXPECT_THAT(OwnAddresses(), testing::Contains(connection.Get("LocalIP").Text()));
        EXPECT_EQ(Format("%s:%i", Loopback, connection.Get("LocalPort").Long()), listed);
    };
    expectBothEnds("open");

    // The peer ends the association, which the connection holds until it is closed.
    EXPECT_THAT(ErrorOf([&] { connection.Call("SendImages", ReadImage(SampleFile("CT_small.dcm"))); }),
                testing::AnyOf(Error::AbortReceived, Error::SocketDisconnected, Error::RemoteDisconnected));
    // After the failure the ends must still be known, and be the same as before; Close is what
    // makes them unavailable.
    expectBothEnds("aborted");
    connection.Call("Close");
    expectNone("closed");
}

TEST(ConnectionAsUser, TheHostsAbortReachesThePeer) {
    const PeerServer peer({"storescp", "-v", "--ignore"});
    const Value server = Create("DicomServer");
    const Value connection = server.Call("New", "DicomConnection");
    Open(connection, peer.Port());
    // A server's connection may return from SetDestination before the peer has accepted, so the
    // opening is allowed to finish before the abort.
    connection.Call("Wait");
    connection.Call("Abort", 0, 0);
    EXPECT_TRUE(peer.WaitForOutput("Association Aborted")) << peer.Output();
}

/// Runs one operation and waits for its end as the connection's mode requires.
class Operator {
public:
    // Without a server there are no events to wait for, and the return of a call is its end. With
    // one, the handler is installed before the mode is set, so no completion can be missed.
    Operator(Value connection, const Value* server, short mode) : connection_(std::move(connection)) {
        if (!server) {
            return;
        }
        events_.emplace(*server);
        events_->On("ActionComplete", [this](IncomingCall& call) {
            // Argument 1 is the name of the action, 3 its success and 4 the error text. A failure
            // is recorded as, say, "Find failed: ...", which cannot equal the method name in Call
            // and so shows its reason.
            completed_.push_back(call[1].Text() + (call[3].Bool() ? "" : " failed: " + call[4].Text()));
        });
        connection_.Put("Mode", mode);
    }

    template <class... Arguments>
    void Call(const char* method, const Arguments&... arguments) {
        // Counted before the call, because the event may already fire while the call is running.
        const std::size_t before = completed_.size();
        connection_.Call(method, arguments...);
        if (events_) {
            // A failed ASSERT leaves only this function, and the test itself goes on.
            ASSERT_TRUE(PumpUntil([&] { return completed_.size() > before; })) << method;
            EXPECT_EQ(completed_.back(), method);
        }
    }

private:
    Value connection_;
    // Empty for a stand-alone connection, which is how Call knows that it need not wait.
    std::optional<EventSink> events_;
    std::vector<std::string> completed_;
};

TEST(ConnectionAsUser, FindsGetsAndMovesOverOneAssociationInEveryMode) {
    constexpr short NoSync = 0;
    constexpr short Async = 1;
    constexpr short Sync = 2;
    const struct {
        short mode;
        const char* destination;
    } cases[] = {{Sync, "SYNC"}, {Async, "ASYNC"}, {NoSync, "NOSYNC"}};
    const TempFolder held;
    // Held by pointer so that the vectors can grow without moving a folder or a running server.
    std::vector<std::unique_ptr<TempFolder>> moved;
    std::vector<std::unique_ptr<PeerServer>> destinations;
    std::vector<PeerArchive::Destination> titles;
    for (const auto& given : cases) {
        moved.push_back(std::make_unique<TempFolder>());
        destinations.push_back(std::make_unique<PeerServer>(PeerCommand{"storescp", "-od", moved.back()->Path()}));
        titles.push_back({given.destination, destinations.back()->Port()});
    }
    // Started after the destinations, because their ports go into the table by which the archive
    // resolves the title of a move.
    const PeerArchive archive(WriteStudy(held, 3), titles, {"--max-pdu", "4096"});
    // With small PDUs on both sides the 32768 bytes of pixels in one image take more than eight
    // PDUs, so images have to be put together from fragments in both directions.
    const ScopedSetting smallPdus("MaxPDU", 4096, 16384);
    const Value server = Create("DicomServer");

    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& given = cases[index];
        SCOPED_TRACE(given.destination);
        // A stand-alone connection is always synchronous; one of a server's may be any.
        const bool ofServer = given.mode != Sync;
        const Value connection = ofServer ? server.Call("New", "DicomConnection") : Create("DicomConnection");
        Operator run(connection, ofServer ? &server : nullptr, given.mode);
        ProposeRetrieval(connection);
        // Goes through the Operator and not Open, so that the opening is awaited like the other
        // operations.
        run.Call("SetDestination", Loopback, archive.Port(), "HALVANE", PeerArchive::Title);

        run.Call("Find", "STUDY", Keys("STUDY"));
        // One pending response for the one matching study, and then the final success.
        EXPECT_THAT(connection.Get("Status").Array<long>(), ElementsAre(0xFF00, 0));
        EXPECT_EQ(connection.Get("ReturnedDataSets").Get("Item", 1).Get("StudyUID").Text(), Study);

        run.Call("Get", "STUDY", Keys("STUDY"));
        const std::vector<Value> images = connection.Get("ReturnedImages").Items();
        // Asserted, since with no images at all the loop below would pass without comparing
        // anything.
        ASSERT_EQ(images.size(), 3U) << archive.Server().Output();
        for (const Value& image : images) {
            EXPECT_EQ(image.Get("Pixels").Bytes(), PixelsOf(SampleFile("CT_small.dcm")));
        }

        run.Call("Move", "STUDY", "NOWHERE", Keys("STUDY"));
        // The status for an unknown move destination. It is a refusal by the archive, not an error
        // of the call, and the next move uses the same association.
        EXPECT_EQ(connection.Get("LastStatus").Long(), 0xA801);
        run.Call("Move", "STUDY", given.destination, Keys("STUDY"));
        EXPECT_EQ(connection.Get("LastStatus").Long(), 0);
        // Each mode has its own destination and folder, so images moved in an earlier round cannot
        // be counted here.
        EXPECT_EQ(FilesIn(*moved[index]).size(), 3U);
    }
}

TEST(ConnectionAsUser, AGetReceivesCompressedImages) {
    const TempFolder held;
    const std::filesystem::path original = WriteStudy(held, 1).at(0);
    ASSERT_EQ(RunPeer({"dcmcjpeg", original, held / "jpeg"}).status, 0);
    // Only the compressed file is given to the archive, although the original lies in the same
    // folder.
    const PeerArchive archive({held / "jpeg"}, {}, {"+xs"});
    const Value connection = Create("DicomConnection");
    ProposeRetrieval(connection);
    Open(connection, archive.Port());

    connection.Call("Get", "STUDY", Keys("STUDY"));
    const Value image = connection.Get("ReturnedImages").Get("Item", 1);
    // Shows that the image really travelled as lossless JPEG; an archive that had decompressed it
    // first would also pass the comparison of pixels.
    EXPECT_EQ(image.Get("ReceivedSyntax").Text(), uid::JPEGLosslessFirstOrder);
    EXPECT_EQ(image.Get("Pixels").Bytes(), PixelsOf(original));
}

TEST(ConnectionAsUser, ACancelledMoveStopsEarlyAndLeavesTheAssociationUsable) {
    const TempFolder held;
    // The pause after each store keeps a move of eight images going long enough for the cancel to
    // arrive while some remain.
    const PeerServer destination({"storescp", "--ignore", "--sleep-after", "1"});
    const PeerArchive archive(WriteStudy(held, 8), {{"THERE", destination.Port()}});
    const Value server = Create("DicomServer");
    const Value connection = server.Call("New", "DicomConnection");
    std::vector<std::string> completed;
    EventSink events(server);
    events.On("ActionUpdate", [&](IncomingCall& call) {
        // Argument 0 is the connection itself, so the cancel is issued from within the event that
        // reports the move's progress.
        if (call[1].Text() == "Move" && call[4].Long() == 1) {
            call[0].Call("Cancel");
        }
    });
    // The error text is appended, so the bare "Move" expected below also says that a cancelled
    // move completes without an error.
    events.On("ActionComplete", [&](IncomingCall& call) { completed.push_back(call[1].Text() + call[4].Text()); });
    ProposeRetrieval(connection);
    Open(connection, archive.Port());

    connection.Call("Move", "STUDY", "THERE", Keys("STUDY"));
    ASSERT_TRUE(PumpUntil([&] { return completed.size() == 2; }));
    EXPECT_THAT(completed, ElementsAre("SetDestination", "Move"));
    // The final status of a cancelled operation. Fewer than eight responses then show that the
    // archive stopped before the last image.
    EXPECT_EQ(connection.Get("LastStatus").Long(), 0xFE00);
    EXPECT_LT(connection.Get("ReturnedResponses").Get("Count").Long(), 8);

    connection.Call("Find", "STUDY", Keys("STUDY"));
    connection.Call("Wait");
    EXPECT_THAT(connection.Get("Status").Array<long>(), ElementsAre(0xFF00, 0));
}

TEST(ConnectionAsUser, FindsTheMatchingWorklistItems) {
    const TempFolder folder;
    // The worklist server looks for its items in a subfolder named after the called title, and
    // wants a lockfile in it, which may be empty.
    std::filesystem::create_directory(folder / "WORKLIST");
    WriteText(folder / "WORKLIST" / "lockfile", "");
    for (const std::string name : {"Able", "Abbot", "Baker"}) {
        const Value item = Create("DicomDataSet");
        item.Put("Name", name);
        item.Call("WriteFile", (folder / "WORKLIST" / (name + ".wl")).wstring(), false);
    }
    // The items hold little more than a name, and by default the server rejects files that lack
    // required attributes.
    const PeerServer server({"wlmscpfs", "--disable-file-reject", "-dfp", folder.Path()});
    const Value connection = Create("DicomConnection");
    Propose(connection, uid::ModalityWorklistFind);
    Open(connection, server.Port(), "WORKLIST");

    const Value keys = Create("DicomDataSet");
    keys.Put("Name", "Ab*");
    connection.Call("Find", "WORKLIST", keys);
    std::vector<std::string> names;
    for (const Value& match : connection.Get("ReturnedDataSets").Items()) {
        names.push_back(match.Get("Name").Text());
    }
    // The server returns matches in whatever order it reads the folder, so their order is not
    // checked.
    EXPECT_THAT(names, testing::UnorderedElementsAre("Able", "Abbot")) << server.Output();
    EXPECT_EQ(connection.Get("LastStatus").Long(), 0);
}

}  // namespace
}  // namespace halvane::test
