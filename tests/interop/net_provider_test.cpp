/*
 * Runs DCMTK's command-line requesters against the library's server and checks both sides: what
 * the peer printed or stored, and what the host saw in its events. A test sets handlers on
 * events_, starts a peer, and answers from inside the handler through the connection it is given.
 * Handlers that are set again for a new case are meant to take the place of the former ones, whose
 * captured locals are gone by then. Many tests end by checking that errors_ is empty, so an error
 * reported in passing fails them too.
 */
#include <gmock/gmock.h>

#include "net/normalised_host.h"
#include "platform/format.h"

namespace halvane::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// DIMSE statuses. A pending one announces further responses to the same request; the others here
// are final.
constexpr long Success = 0x0000;
constexpr long OutOfResources = 0xA700;
constexpr long Warning = 0xB000;
constexpr long Pending = 0xFF00;

/// A SOP class that no peer knows, and so none proposes or accepts.
constexpr char UnknownClass[] = "1.2.3.4.5.6.7";

/// What a DCMTK requester printed of the final response of a "Move" or "Get", from its command on.
std::string FinalResponse(const std::string& output, const char* service) {
    // find gives npos when the text is missing, and substr would throw for that. The cap at the
    // size yields an empty string instead, so the caller's expectation fails with a readable
    // message.
    return output.substr(std::min(output.find(Format("Final %s Response", service)), output.size()));
}

// Adds to ServedHost the helpers that several tests share, and two images made afresh for each
// test. The server, the events and the lists of errors and received images come from the base.
class ProviderForPeers : public ServedHost {
protected:
    // Takes the command by value to append both paths. The result gets a new name, so the source
    // stays as it was for the comparison with its pixels.
    std::filesystem::path Converted(PeerCommand converter, const std::filesystem::path& file) {
        std::filesystem::path converted = files_.NewName();
        converter.insert(converter.end(), {file, converted});
        const PeerResult result = RunPeer(converter);
        EXPECT_EQ(result.status, 0) << result.output;
        return converted;
    }

    /// Answers every query or retrieval through its connection, inside the event.
    void OnQuery(std::function<void(const Value&)> answer) {
        // The handler outlives this call. Whatever the answer captures by reference must therefore
        // last until the peer has finished.
        events_->On("QueryRequest", [answer = std::move(answer)](IncomingCall& call) { answer(call[0]); });
    }

    /// Overrides the server's own preference.
    void AcceptImagesIn(const char* syntax) {
        // Keeps the bare pointer, so the syntax must be a string that lives as long as the
        // handler, as the uid constants do.
        events_->On("AssociationRequest", [syntax](IncomingCall& call) {
            for (const Value& context : call[5].Items()) {
                // Leaves a context alone unless its peer offered the syntax, since accepting
                // another is an error. Contexts of other classes keep the server's choice.
                if (context.Get("AbstractSyntax").Text() == uid::SecondaryCaptureImageStorage &&
                    std::ranges::count(context.Get("OfferedTS").Array<std::string>(), syntax) > 0) {
                    context.Put("AcceptedTS", syntax);
                }
            }
        });
    }

    /// The names of files, as a host passes several.
    static Value NamesOf(const std::vector<std::filesystem::path>& files) {
        Value names = MakeArray(VT_VARIANT, {{0, files.size()}});
        const SafeArray array(names);
        for (std::size_t i = 0; i < files.size(); ++i) {
            array.Elements<Variant>()[i] = Variant(files[i].wstring());
        }
        return names;
    }

    static Value ImagesOf(const std::vector<NoiseFile>& files) {
        Value images = Create("DicomImages");
        // Keeps the order of the files, which the lists of failed instances are later compared
        // with. A file may occur more than once.
        for (const NoiseFile& file : files) {
            images.Call("ReadFile", file.path.wstring());
        }
        return images;
    }

    /// The folder is one that a peer stored into, naming each file for its modality and instance.
    void ExpectStored(const TempFolder& folder, const std::vector<NoiseFile>& files, const std::string& syntax,
                      const PeerCommand& decoder) {
        for (const NoiseFile& file : files) {
            const std::filesystem::path stored = folder / ("SC." + file.uid);
            // -Un makes dcmdump print the UID and not its name. The brackets force a whole match:
            // implicit VR little endian, 1.2.840.10008.1.2, is also the beginning of the UID for
            // explicit VR.
            EXPECT_THAT(RunPeer({"dcmdump", "-Un", "+P", "0002,0010", stored}).output, HasSubstr('[' + syntax + ']'));
            // The decoder must leave uncompressed little endian pixels at the end of the file,
            // where they are compared.
            EXPECT_TRUE(file.IsAtEndOf(ReadBytes(Converted(decoder, stored)))) << file.uid;
        }
    }

    const std::vector<NoiseFile> images_{{files_, 1, 181}, {files_, 2, 3}};
};

TEST_F(ProviderForPeers, AnEchoReachesTheHostWithTheCallersTitles) {
    std::vector<std::string> seen;
    events_->On("AssociationRequest", [&](IncomingCall& call) {
        // Assigning starts the list anew with each association. Two echoes after one set of titles
        // thus show that both came over the same association.
        seen = {call[0].Text(), call[1].Text(), call[2].Text()};
    });
    events_->On("VerifyReceived", [&](IncomingCall&) { seen.emplace_back("echo"); });

    // The request, with 127 contexts of 38 syntaxes each, is many times the size of a data PDU.
    Run({"echoscu", "-aet", "NEAR", "-aec", "FAR", "-ppc", "127", "-pts", "38", "--repeat", "2"});
    EXPECT_THAT(seen, ElementsAre("NEAR", "FAR", Loopback, "echo", "echo"));
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, TheHostRejectsAnAssociationOrOneOfItsContexts) {
    events_->On("AssociationRequest", [](IncomingCall& call) {
        // Argument 4 carries the host's answer back: false rejects the whole association, here for
        // one calling title.
        call.Set(4, call[0].Text() != "STRANGER");
        for (const Value& context : call[5].Items()) {
            if (context.Get("AbstractSyntax").Text() == uid::SecondaryCaptureImageStorage) {
                context.Call("Reject", 3);
            }
        }
    });
    EXPECT_THAT(RunPeerPumping(Calling({"echoscu", "-aet", "STRANGER"})).output, HasSubstr("Rejected Permanent"));
    // The association itself is accepted, but the one class that storescu needs was refused, so it
    // has no context to send in.
    EXPECT_THAT(RunPeerPumping(Calling({"storescu"}, {images_[0].path})).output, HasSubstr("No presentation context"));
    EXPECT_THAT(received_, IsEmpty());

    // An image of another class still gets through, which shows that the refusal was for single
    // contexts and not for storage as a whole.
    Run({"storescu"}, {SampleFile("CT_small.dcm")});
    EXPECT_EQ(received_.size(), 1U);
}

TEST_F(ProviderForPeers, PastItsLimitOfAssociationsTheServerRejectsForAWhileWithoutAskingTheHost) {
    const ScopedSetting one("MaxAssociations", 1, 100);
    Value query;
    // Keeps the connection without answering it. findscu goes on waiting and its association holds
    // the only place there is.
    OnQuery([&](const Value& connection) { query = connection; });
    const BackgroundPeer find(Calling({"findscu", "-W", "-k", "PatientName"}));
    ASSERT_TRUE(PumpUntil([&] { return query.Object(); }));

    int requests = 0;
    // Set after the first association was accepted, so it counts later requests alone.
    events_->On("AssociationRequest", [&](IncomingCall&) { ++requests; });
    const PeerResult refused = RunPeerPumping(Calling({"echoscu"}));
    EXPECT_NE(refused.status, 0);
    // A transient rejection tells the peer that it may try again, unlike the permanent one that a
    // host's refusal gives.
    EXPECT_THAT(refused.output, HasSubstr("Rejected Transient, Source: Service Provider (Presentation Related)"));
    EXPECT_THAT(refused.output, HasSubstr("Reason: Local Limit Exceeded"));
    EXPECT_EQ(requests, 0);
    // The error may reach the host after the peer has already ended, hence the wait.
    EXPECT_TRUE(PumpUntil([&] { return !errors_.empty(); }));
    EXPECT_THAT(errors_, ElementsAre(HasSubstr("Reason = local-limit-exceeded")));

    // The final status lets findscu release its association, which makes room for the next.
    query.Call("SendStatus", Success);
    EXPECT_EQ(find.Wait().status, 0);
    // The association that ends frees its place once its thread has finished.
    EXPECT_TRUE(PumpUntil([&] { return RunPeerPumping(Calling({"echoscu"})).status == 0; }));
    // Attempts that were still refused did not reach the host, so however many the loop above
    // took, just the successful one is counted.
    EXPECT_EQ(requests, 1);
}

TEST_F(ProviderForPeers, TheHostAcceptsOnlyASyntaxThatThePeerOfferedForTheContext) {
    // storescu offers JPEG lossless alone in context 1, and the three uncompressed syntaxes together in context 3.
    const PeerCommand sender{"storescu", "-xs", "--required"};
    // The fourth case names a syntax that the peer did offer, but in context 1. Its error shows
    // that the check is made for each context and not for the association.
    const struct {
        const char* accepted;
        Error error;
        const char* stored;
    } cases[] = {
        {uid::ImplicitVRLittleEndian, NoError, uid::ImplicitVRLittleEndian},
        {uid::ExplicitVRBigEndian, NoError, uid::ExplicitVRBigEndian},
        {"", NoError, uid::ExplicitVRLittleEndian},
        {uid::JPEGLosslessFirstOrder, Error::AcceptedContextNotOffered, uid::ExplicitVRLittleEndian},
        {uid::JPEGBaseline, Error::AcceptedContextNotOffered, uid::ExplicitVRLittleEndian},
    };
    // Where the host's choice is refused with an error, the server's own choice stands, and the
    // image arrives in explicit VR little endian.
    for (const auto& [accepted, error, stored] : cases) {
        SCOPED_TRACE(accepted);
        std::vector<std::string> answers;
        events_->On("AssociationRequest", [&, accepted = accepted](IncomingCall& call) {
            for (const Value& context : call[5].Items()) {
                // The lossless context is known by its single syntax. It is given one that it did
                // not offer, so its answer is an error in every case.
                const bool isLossless = context.Get("OfferedTS").Array<std::string>().size() == 1;
                const char* wanted = isLossless ? uid::ExplicitVRLittleEndian : accepted;
                answers.push_back(Format("%i %i", context.Get("ContextID").Long(),
                                         ErrorOf([&] { context.Put("AcceptedTS", wanted); })));
                if (isLossless) {
                    // With context 1 gone, storescu has to send in context 3, whose syntax is the
                    // one under test.
                    context.Call("Reject", 4);
                }
            }
        });
        // Each case expects exactly one image, so those of the case before must go.
        received_.clear();
        Run(sender, {images_[0].path});
        EXPECT_THAT(answers, ElementsAre(Format("1 %i", Error::AcceptedContextNotOffered), Format("3 %i", error)));
        ASSERT_EQ(received_.size(), 1U);
        EXPECT_EQ(received_[0].Get("ReceivedSyntax").Text(), stored);
        EXPECT_TRUE(images_[0].IsIn(received_[0]));
    }
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, StoredPixelsArriveBitForBitInEverySyntaxAndPduSize) {
    // The encoder brings the file into the syntax, and the sender's option makes storescu propose
    // it. +fs limits the fragments of the JPEG stream to 8 kilobytes.
    const struct {
        const char* syntax;
        PeerCommand encoder;
        PeerCommand sender;
    } cases[] = {
        {uid::ImplicitVRLittleEndian, {"dcmconv"}, {"storescu", "-xi"}},
        {uid::ExplicitVRLittleEndian, {"dcmconv"}, {"storescu", "-xe", "--max-send-pdu", "4096"}},
        {uid::ExplicitVRBigEndian, {"dcmconv", "+tb"}, {"storescu", "-xb", "--max-send-pdu", "4098"}},
        {uid::RLELossless, {"dcmcrle"}, {"storescu", "-xr"}},
        {uid::JPEGLosslessFirstOrder, {"dcmcjpeg", "+fs", "8"}, {"storescu", "-xs", "--max-send-pdu", "4096"}},
    };
    for (const auto& [syntax, encoder, sender] : cases) {
        SCOPED_TRACE(syntax);
        received_.clear();
        AcceptImagesIn(syntax);
        // Both images go in one command, and they arrive in the order given, so the same index
        // fits both lists below.
        Run(sender, {Converted(encoder, images_[0].path), Converted(encoder, images_[1].path)});
        ASSERT_EQ(received_.size(), images_.size());
        for (std::size_t i = 0; i < images_.size(); ++i) {
            EXPECT_EQ(received_[i].Get("ReceivedSyntax").Text(), syntax);
            EXPECT_TRUE(images_[i].IsIn(received_[i]));
        }
    }
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, TheSenderGetsTheStatusThatTheHostChose) {
    // Without --no-halt, storescu would stop at an unsuccessful status and might not send the
    // rest.
    const PeerCommand sender = Calling({"storescu", "-v", "--no-halt"}, {images_[0].path, images_[1].path});
    const auto expectWarningThenRefusal = [&] {
        const std::string output = RunPeerPumping(sender).output;
        EXPECT_THAT(output, HasSubstr("Response (Refused: OutOfResources)"));
        // Also fails when the warning is missing, since npos is less than nothing. The line above
        // has made sure of the refusal.
        EXPECT_LT(output.find("Response (Warning"), output.find("Response (Refused")) << output;
    };
    // The first image gets the warning from its handler. The second is left untouched and so gets
    // this default, which gives the order that the helper expects.
    server_.Put("DefaultStatus", OutOfResources);
    events_->On("ImageReceived", [&](IncomingCall& call) {
        if (images_[0].IsIn(call[0])) {
            call.Set(2, Warning);
        }
    });
    expectWarningThenRefusal();

    // A connection that the host lets go unanswered gives the default status too.
    server_.Put("AsyncReceive", true);
    // With AsyncReceive set, the synchronous event must no longer come.
    events_->On("ImageReceived", [](IncomingCall&) { ADD_FAILURE(); });
    events_->On("ImageReceivedAsync", [&](IncomingCall& call) {
        if (images_[0].IsIn(call[1])) {
            call[0].Call("SendStatus", Warning);
        }
    });
    expectWarningThenRefusal();
}

TEST_F(ProviderForPeers, EitherSideMayAbortAndTheNextAssociationWorks) {
    // storescu stores its image first and aborts then, instead of releasing. So one image and one
    // error are expected.
    Run({"storescu", "--abort"}, {images_[0].path});
    EXPECT_TRUE(PumpUntil([&] { return errors_.size() == 1; }));
    EXPECT_EQ(received_.size(), 1U);

    // Now the host's side aborts, with the query unanswered. The echo that follows shows that the
    // server still takes associations.
    OnQuery([](const Value& connection) { connection.Call("Abort", 0, 0); });
    EXPECT_THAT(RunPeerPumping(Calling({"findscu", "-W", "-k", "PatientName"})).output, HasSubstr("Peer aborted"));
    Run({"echoscu"});
}

TEST_F(ProviderForPeers, AFindIsAnsweredWithTheHostsMatchesInEveryMode) {
    constexpr short Async = 1;
    constexpr short Sync = 2;
    // The option selects findscu's information model, and the connection must name the matching
    // root.
    const struct {
        const char* option;
        const char* root;
        short mode;
    } cases[] = {
        {"-P", "PATIENT", Async}, {"-S", "STUDY", Sync}, {"-O", "PATIENT/STUDY", Sync}, {"-W", "WORKLIST", Async}};

    for (const auto& given : cases) {
        SCOPED_TRACE(given.root);
        OnQuery([&](const Value& connection) {
            EXPECT_EQ(connection.Get("Operation").Text(), "C-FIND");
            EXPECT_EQ(connection.Get("Root").Text(), given.root);
            const Value matches = Create("DicomDataSets");
            for (const char* first : {"^Jane", "^John"}) {
                // Builds on the name that was asked for, so Doe becomes Doe^Jane and Doe^John.
                // Finding these in the output shows that the request was read and the matches were
                // sent.
                matches.Call("AddNew").Put("Name", connection.Get("Request").Get("Name").Text() + first);
            }
            connection.Put("Mode", given.mode);
            // A collection sent as pending gives one response for each of its data sets. The final
            // status has to follow separately.
            connection.Call("SendData", matches, Pending);
            connection.Call("SendStatus", Success);
        });
        // The second query shows that the first left the association in order.
        const std::string output = Run({"findscu", "-v", given.option, "--repeat", "2", "-k", "PatientName=Doe"});
        // One match for each of the two queries. The request itself has just Doe and so is not
        // counted.
        EXPECT_EQ(Occurrences(output, "Doe^Jane"), 2U) << output;
        EXPECT_EQ(Occurrences(output, "Doe^John"), 2U);
        EXPECT_EQ(Occurrences(output, "Final Find Response (Success)"), 2U);
    }
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, ACancelThatComesAfterTheLastMatchDoesNoHarm) {
    OnQuery([](const Value& connection) {
        // Sends the request back as the only match. The final status follows at once, so the
        // cancel that findscu sends after its first response finds the query already answered.
        connection.Call("SendData", connection.Get("Request"), Pending);
        connection.Call("SendStatus", Success);
    });
    const std::string output = Run({"findscu", "-v", "-W", "--cancel", "1", "--repeat", "2", "-k", "PatientName=Doe"});
    EXPECT_THAT(output, HasSubstr("Sending Cancel Request"));
    // One final response for each query: the late cancel must neither bring a third nor spoil the
    // second query on the same association.
    EXPECT_EQ(Occurrences(output, "Final Find Response"), 2U) << output;
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AGetReturnsPixelsBitForBitInTheSyntaxAgreed) {
    const struct {
        const char* syntax;
        const char* option;
        PeerCommand decoder;
    } cases[] = {
        {uid::ExplicitVRBigEndian, "+xb", {"dcmconv", "+te"}},
        {uid::RLELossless, "+xr", {"dcmdrle"}},
        {uid::JPEGLosslessFirstOrder, "+xs", {"dcmdjpeg"}},
    };
    // Set once, as the answer is the same in each case. What changes is the syntax that
    // AcceptImagesIn agrees for the contexts.
    OnQuery([&](const Value& connection) {
        connection.Call("SendImages", ImagesOf(images_));
        connection.Call("SendStatus", Success);
    });
    for (const auto& given : cases) {
        SCOPED_TRACE(given.syntax);
        AcceptImagesIn(given.syntax);
        // A new folder for each case, so that files left from an earlier one cannot pass for its
        // result.
        const TempFolder folder;
        EXPECT_THAT(Run({"getscu", "-v", given.option, "-pdu", "4096", "-od", folder.Path(), "-k", "PatientID=1"}),
                    HasSubstr("Completed Suboperations : 2"));
        ExpectStored(folder, images_, given.syntax, given.decoder);
    }
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AMoveSendsPixelsBitForBitAndNamesItsOriginator) {
    const long destination = FreePort();
    OnQuery([&](const Value& connection) {
        // The called title is the one that the requester named as its destination. movescu listens
        // on this port itself, so it is requester and destination at once.
        connection.Call("SetDestination", Loopback, destination, "HALVANE", connection.Get("Destination"));
        connection.Call("SendImages", ImagesOf(images_));
        connection.Call("SendStatus", Success);
    });
    const TempFolder folder;
    const std::string output = Run({"movescu", "-d", "-aet", "ASKER", "-aem", "TARGET", "+xi", "-pdu", "4096", "+P",
                                    std::to_string(destination), "-od", folder.Path(), "-k", "PatientID=1"});
    // These lines come from the storage side of movescu's log. They show that the title of the
    // request was used for the call and that the requester was named as originator.
    EXPECT_THAT(output, ContainsRegex("Called Application Name: +TARGET"));
    EXPECT_THAT(output, ContainsRegex("Move Originator AE Title +: ASKER"));
    EXPECT_THAT(output, ContainsRegex("Completed Suboperations +: 2"));
    ExpectStored(folder, images_, uid::ImplicitVRLittleEndian, {"dcmconv", "+te"});
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AGetSendsWhatTheRequesterTakesAndCountsWhatItDoesNot) {
    // The image that cannot be sent stands in the middle, so the last one shows that sending goes
    // on after a failure.
    const std::vector<NoiseFile> images{images_[0], {files_, 3, 4, UnknownClass}, images_[1]};
    Value get;
    OnQuery([&](const Value& connection) {
        get = connection;
        connection.Call("SendImages", ImagesOf(images));
        // The host reports success, but as one image failed the requester gets a warning. The call
        // itself must not fail for that.
        EXPECT_EQ(ErrorOf([&] { connection.Call("SendStatus", Success); }), NoError);
    });
    const TempFolder folder;
    const std::string output = Run({"getscu", "-d", "-od", folder.Path(), "-k", "PatientID=1"});
    EXPECT_THAT(output, HasSubstr("DIMSE status is: Warning: SubOperationsCompleteOneOrMoreFailures"));
    // Takes the last C-GET response, as earlier pending ones do have a count of remaining images.
    const std::string final = output.substr(std::min(output.rfind("C-GET RSP"), output.size()));
    EXPECT_THAT(final, ContainsRegex("Remaining Suboperations +: none"));
    EXPECT_THAT(output, ContainsRegex("Completed Suboperations +: 2"));
    EXPECT_THAT(output, ContainsRegex("Failed Suboperations +: 1"));
    ExpectStored(folder, images_, uid::ExplicitVRLittleEndian, {"dcmconv"});
    EXPECT_EQ(get.Get("NumberCompleted").Long(), 2);
    EXPECT_EQ(get.Get("NumberFailed").Long(), 1);
    // Lists the failed instance alone, not those that were sent.
    EXPECT_THAT(Element(get.Get("Failures"), tag::FailedSOPInstanceUIDList).Get("Value").Array<std::string>(),
                ElementsAre(images[1].uid));
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AMoveTellsItsRequesterOfTheImagesThatItsDestinationDidNotTake) {
    const std::vector<NoiseFile> images{images_[0], {files_, 3, 4, UnknownClass}, images_[1]};
    const std::filesystem::path onlyJPEG = files_.NewName();
    // Limits storescp to JPEG baseline for this class, a syntax that the noise images cannot be
    // sent in without loss.
    WriteText(onlyJPEG,
              "[[TransferSyntaxes]]\n[Baseline]\nTransferSyntax1 = JPEGBaseline\n"
              "[[PresentationContexts]]\n[Images]\n"
              "PresentationContext1 = SecondaryCaptureImageStorage\\Baseline\n"
              "[[Profiles]]\n[OnlyJPEG]\nPresentationContexts = Images\n");
    // The backslash separates the values of a DICOM element, so this is how a list of three UIDs
    // is printed.
    const std::string all = images[0].uid + "\\" + images[1].uid + "\\" + images[2].uid;
    // The status is 0xb000 when some images arrived and 0xa702 when none did, although the host
    // sends success each time.
    const struct {
        const char* destination;
        PeerCommand options;
        const char* status;
        long completed;
        std::string failures;
    } cases[] = {
        {"takes all but one", {}, "0xb000", 2, images[1].uid},
        {"takes the images only in a syntax that they cannot have", {"-xf", onlyJPEG, "OnlyJPEG"}, "0xa702", 0, all},
        {"aborts", {"--abort-after"}, "0xa702", 0, all},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(given.destination);
        const TempFolder folder;
        PeerCommand storescp{"storescp", "-od", folder.Path()};
        storescp.insert(storescp.end(), given.options.begin(), given.options.end());
        const PeerServer destination(storescp);
        Value move;
        OnQuery([&](const Value& connection) {
            move = connection;
            connection.Call("SetDestination", Loopback, destination.Port(), "HALVANE", connection.Get("Destination"));
            connection.Call("SendImages", ImagesOf(images));
            connection.Call("SendStatus", Success);
        });
        const PeerResult result = RunPeerPumping(Calling({"movescu", "-d", "-k", "PatientID=1"}));
        // movescu reports failure even in the first case, where two of the three images arrived.
        EXPECT_NE(result.status, 0);
        const std::string& output = result.output;
        const std::string final = FinalResponse(output, "Move");
        EXPECT_THAT(final, ContainsRegex(Format("DIMSE Status +: %s", given.status))) << output;
        // Only a pending response tells what remains (PS3.4 C.4.2.1.6).
        EXPECT_THAT(output.substr(0, output.size() - final.size()), ContainsRegex("Remaining Suboperations +: \\d"));
        EXPECT_THAT(final, ContainsRegex("Remaining Suboperations +: none"));
        EXPECT_THAT(final, ContainsRegex(Format("Completed Suboperations +: %i", given.completed)));
        // Completed and failed must add up to the three images: 2 and 1 in the first case, 0 and 3
        // in the others.
        EXPECT_THAT(final, ContainsRegex(Format("Failed Suboperations +: %i", 3 - given.completed)));
        EXPECT_THAT(final, HasSubstr("FailedSOPInstanceUIDList")) << output;
        EXPECT_THAT(final, HasSubstr("[" + given.failures + "]"));
        EXPECT_EQ(move.Get("NumberCompleted").Long(), given.completed);
        EXPECT_EQ(move.Get("NumberFailed").Long(), 3 - given.completed);
        // When nothing completed, there is no stored file to look at.
        if (given.completed > 0) {
            ExpectStored(folder, images_, uid::ExplicitVRLittleEndian, {"dcmconv"});
        }
    }
}

TEST_F(ProviderForPeers, ARetrievalSentInSeveralCallsIsCountedWhole) {
    const NoiseFile unknown(files_, 3, 4, UnknownClass);
    // A name for which no file is made, so reading it must fail.
    const std::filesystem::path missing = files_.NewName();
    const long destination = FreePort();
    const TempFolder folder;
    // getscu reads no data set of a C-GET response, so only movescu shows the list that it was sent.
    const struct {
        const char* service;
        PeerCommand requester;
        bool showsList;
    } cases[] = {
        {"Get", {"getscu", "-d", "-od", folder.Path(), "-k", "PatientID=1"}, false},
        {"Move", {"movescu", "-d", "+P", std::to_string(destination), "-od", folder.Path(), "-k", "PatientID=1"}, true},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(given.service);
        Value served;
        // None of the calls is told how many images the request has in all.
        OnQuery([&](const Value& connection) {
            served = connection;
            // A C-GET returns its images over the association that asked, so it needs no
            // destination.
            if (connection.Get("Operation").Text() == "C-MOVE") {
                connection.Call("SetDestination", Loopback, destination, "HALVANE", connection.Get("Destination"));
            }
            connection.Call("SendImages", ImagesOf({images_[0]}));
            // This file has no instance UID to report. It raises the number of failures to 2,
            // while the list names the unknown class's image alone.
            connection.Call("SendImages", NamesOf({missing}));
            connection.Call("SendImages", ImagesOf({unknown, images_[1]}));
            connection.Call("SendStatus", Success);
        });
        const std::string output = RunPeerPumping(Calling(given.requester)).output;
        // Searches for the part of the heading that C-GET and C-MOVE responses share, and so
        // serves both.
        const std::string final = output.substr(std::min(output.rfind("RSP"), output.size()));
        EXPECT_THAT(final, ContainsRegex("DIMSE Status +: 0xb000")) << output;
        EXPECT_THAT(final, ContainsRegex("Completed Suboperations +: 2"));
        EXPECT_THAT(final, ContainsRegex("Failed Suboperations +: 2"));
        EXPECT_THAT(final, ContainsRegex("Data Set +: present"));
        if (given.showsList) {
            EXPECT_THAT(final, HasSubstr("(0008,0058) UI [" + unknown.uid + "]"));
        }
        // Totals over the three calls: one image, then none, then one of two make 2 completed and
        // 2 failed.
        EXPECT_EQ(served.Get("NumberCompleted").Long(), 2);
        EXPECT_EQ(served.Get("NumberFailed").Long(), 2);
        EXPECT_THAT(Element(served.Get("Failures"), tag::FailedSOPInstanceUIDList).Get("Value").Array<std::string>(),
                    ElementsAre(unknown.uid));
        ExpectStored(folder, images_, uid::ExplicitVRLittleEndian, {"dcmconv"});
    }
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AMoveWhoseDestinationCannotBeReachedFailsEveryImageByName) {
    // The pixels of the last end early, and only what comes before them is read.
    const NoiseFile cut(files_, 3, 40);
    // Cutting 100 bytes from the end leaves the header whole, and with it the UID that the failure
    // list needs.
    const Bytes whole = ReadBytes(cut.path);
    WriteBytes(cut.path, std::span(whole).first(whole.size() - 100));
    Value move;
    OnQuery([&](const Value& connection) {
        move = connection;
        // Nothing listens on this port, so the connection cannot be made.
        connection.Call("SetDestination", Loopback, FreePort(), "HALVANE", "TARGET");
        // Waits until the attempt to connect has ended, so that SendImages meets a known state and
        // gives the error expected below.
        connection.Call("Wait");
        EXPECT_EQ(ErrorOf([&] {
                      // Passes names and not loaded images, so the library has to take the UIDs
                      // from the files although it sends none of them.
                      connection.Call("SendImages", NamesOf({images_[0].path, images_[1].path, cut.path}));
                  }),
                  Error::NoAssociationOpen);
        // The failed SendImages has already counted its three images, so this success becomes
        // 0xa702.
        connection.Call("SendStatus", Success);
    });
    const PeerResult result = RunPeerPumping(Calling({"movescu", "-d", "-k", "PatientID=1"}));
    EXPECT_NE(result.status, 0);
    const std::string final = FinalResponse(result.output, "Move");
    EXPECT_THAT(final, ContainsRegex("DIMSE Status +: 0xa702")) << result.output;
    EXPECT_THAT(final, ContainsRegex("Completed Suboperations +: 0"));
    EXPECT_THAT(final, ContainsRegex("Failed Suboperations +: 3"));
    EXPECT_THAT(final, ContainsRegex("Remaining Suboperations +: none"));
    EXPECT_THAT(final, HasSubstr(Format("[%s\\%s\\%s]", images_[0].uid, images_[1].uid, cut.uid)));
    EXPECT_EQ(move.Get("NumberFailed").Long(), 3);
}

TEST_F(ProviderForPeers, ACancelledMoveStopsSending) {
    // The same image 200 times gives the cancel, sent after the first response, time to arrive
    // while images are still to go.
    const std::vector<NoiseFile> many(200, images_[1]);
    const long destination = FreePort();
    Value move;
    OnQuery([&](const Value& connection) {
        move = connection;
        move.Call("SetDestination", Loopback, destination, "HALVANE", "TARGET");
        move.Call("SendImages", ImagesOf(many));
        move.Call("SendStatus", Success);
    });
    const TempFolder folder;
    const std::string output = Run({"movescu", "-v", "--cancel", "1", "+P", std::to_string(destination), "-od",
                                    folder.Path(), "-k", "PatientID=1"});
    EXPECT_THAT(output, HasSubstr("Final Move Response (Cancel"));
    EXPECT_TRUE(move.Get("Cancelled").Bool());
    // Shows that sending stopped early and did not just end with another status.
    EXPECT_GT(move.Get("NumberRemaining").Long(), 0);
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ProviderForPeers, AMoveWhoseDestinationIsDownCanStillBeRefused) {
    constexpr long DestinationUnknown = 0xA801;
    OnQuery([&](const Value& connection) {
        connection.Call("SetDestination", Loopback, FreePort(), "HALVANE", "TARGET");
        // The failure to connect shows up as LastError, so the host can learn of it before it
        // offers an image.
        connection.Call("Wait");
        EXPECT_THAT(connection.Get("LastError").Text(), Not(IsEmpty()));
        // No image was offered, so nothing was counted as failed, and the requester gets the
        // status that the host chose.
        connection.Call("SendStatus", DestinationUnknown);
    });
    EXPECT_THAT(RunPeerPumping(Calling({"movescu", "-d", "-k", "PatientID=1"})).output,
                HasSubstr("MoveDestinationUnknown"));
}

}  // namespace
}  // namespace halvane::test
