#include <map>
#include <optional>

#include <gmock/gmock.h>

#include "net/normalised_host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(PrintSettings, LiveInTheDataSetsThatAreSent) {
    const Value print = Create("DicomViewer").Call("New", "dicomprint");
    EXPECT_EQ(print.Get("Format").Text(), "STANDARD\\1,1");
    EXPECT_TRUE(Has(print.Get("FilmBox"), tag::FilmSizeID));
    EXPECT_EQ(print.Get("Connection").Object(), nullptr);
    print.Put("Copies", 3);
    EXPECT_EQ(TextOf(print.Get("Session"), tag::NumberOfCopies), "3");
    print.Put("AnnotationFormat", "TITLE");
    print.Put("AnnotationFormat", "");
    EXPECT_FALSE(Has(print.Get("FilmBox"), tag::AnnotationDisplayFormatID));

    EXPECT_EQ(ErrorOf([&] { print.Put("NextPosition", 1); }), Error::NextPositionOutOfRange);
    EXPECT_EQ(ErrorOf([&] { print.Call("PrintImage", Create("DicomImage"), true, false); }), Error::PrinterNotOpen);
}

/// A server as a printer whose films have two image boxes and two annotation boxes.
class Printing : public ServedHost {
protected:
    void SetUp() override {
        ServedHost::SetUp();
        events_->On("NormalisedReceived", [this](IncomingCall& call) { Answer(call[0]); });
        print_.Put("Node", Loopback);
        print_.Put("Port", port_);
        print_.Put("CallingAE", "USER");
        print_.Put("CalledAE", "PRINTER");
    }

    void TearDown() override {
        WhileServing([this] { print_ = {}; });
    }

    /// The instances are `stem`.1 and `stem`.2.
    static Value Boxes(const char* sopClass, const std::string& stem) {
        Value boxes = Create("DicomDataSets");
        for (const char* suffix : {".1", ".2"}) {
            boxes.Call("Add", DataSetOf({{tag::ReferencedSOPClassUID, sopClass},
                                         {tag::ReferencedSOPInstanceUID, stem + suffix}}));
        }
        return boxes;
    }

    void Answer(const Value& connection) {
        const std::string instance = TextOf(connection.Get("Command"), tag::RequestedSOPInstanceUID);
        const std::string step = connection.Get("Operation").Text() + (instance.empty() ? "" : " " + instance);
        steps_.push_back(step);
        requests_[step] = connection.Get("Request");
        if (const auto status = statuses_.extract(step)) {
            connection.Call("SendStatus", status.mapped());
        } else if (step == abortedStep_) {
            connection.Call("Abort", 0, 0);
        } else if (step == "N-CREATE") {
            connection.Call(
                "SendData",
                DataSetOf({{tag::SOPInstanceUID, "9"},
                           {tag::ReferencedImageBoxSequence, Boxes(uid::BasicGrayscaleImageBox, "1")},
                           {tag::ReferencedBasicAnnotationBoxSequence, Boxes(uid::BasicAnnotationBox, "2")}}),
                0);
        } else {
            connection.Call("SendStatus", 0);
        }
    }

    /// Leaves the requests of this call in `steps_`.
    Error Call(const char* method, const auto&... arguments) {
        steps_.clear();
        return ErrorOf([&] { WhileServing([&] { print_.Call(method, arguments...); }); });
    }

    Error PrintImage(bool raw = false) { return Call("PrintImage", image_, raw, false); }

    const Bytes pixels_{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Value image_ =
        Create("DicomImages")
            .Call("ReadFile",
                  files_.Save(Encoded(*WithPixels(Described({2, 2, 3, 8}, 1, "RGB"), pixels_), uid::RLELossless))
                      .wstring());
    Value print_ = Create("DicomPrint");
    std::vector<std::string> steps_;
    std::map<std::string, Value> requests_;
    /// Each is given once, in place of success.
    std::map<std::string, long> statuses_;
    std::string abortedStep_;
};

TEST_F(Printing, AColourFilmCarriesItsAnnotationsAndOnlyTheImageOfEachBox) {
    print_.Put("Colour", true);
    print_.Call("AddAnnotation", 1, "replaced");
    print_.Call("AddAnnotation", 1, "Title");
    ASSERT_EQ(Call("Open"), NoError);
    EXPECT_EQ(print_.Get("Connection").Get("MetaSOPClass").Text(), uid::BasicColorPrintMeta);

    statuses_["N-SET 1.1"] = 0xB604;
    ASSERT_EQ(PrintImage(), NoError);
    EXPECT_THAT(steps_, ElementsAre("N-CREATE", "N-SET 2.1", "N-SET 1.1"));
    EXPECT_EQ(TextOf(requests_["N-SET 2.1"], tag::TextString), "Title");
    const Value sent = Element(requests_["N-SET 1.1"], tag::BasicColorImageSequence).Get("Value").Get("Item", 1);
    EXPECT_EQ(TextOf(sent, tag::PhotometricInterpretation), "RGB");
    const Bytes written = sent.Call("WriteArray", false, uid::ImplicitVRLittleEndian).Bytes();
    EXPECT_EQ(Bytes(written.end() - std::ssize(pixels_), written.end()), pixels_);

    print_.Put("Colour", false);
    ASSERT_EQ(PrintImage(), NoError);
    EXPECT_THAT(steps_, ElementsAre("N-SET 1.2", "N-ACTION 9", "N-DELETE 9"));
    EXPECT_TRUE(Has(requests_["N-SET 1.2"], tag::BasicGrayscaleImageSequence));
    EXPECT_FALSE(Has(requests_["N-SET 1.2"], tag::BasicColorImageSequence));
}

TEST_F(Printing, AFailedStepLeavesTheFilmToBeContinuedAndPrintedOnce) {
    print_.Call("AddAnnotation", 1, "Title");
    ASSERT_EQ(Call("Open"), NoError);
    statuses_ = {{"N-SET 2.1", 0x0110}, {"N-SET 1.1", 0xC603}, {"N-ACTION 9", 0xC602}, {"N-DELETE 9", 0x0110}};
    EXPECT_EQ(PrintImage(), Error::Printer);
    EXPECT_EQ(print_.Get("Connection").Get("MetaSOPClass").Text(), uid::BasicGrayscalePrintMeta);
    EXPECT_EQ(PrintImage(), Error::Printer);
    EXPECT_EQ(PrintImage(), NoError);
    EXPECT_THAT(steps_, ElementsAre("N-SET 1.1"));
    EXPECT_EQ(PrintImage(), Error::Printer);
    EXPECT_THAT(steps_, ElementsAre("N-SET 1.2", "N-ACTION 9"));
    EXPECT_EQ(PrintImage(), Error::Printer);
    EXPECT_THAT(steps_, ElementsAre("N-ACTION 9", "N-DELETE 9"));
    EXPECT_EQ(Call("Close"), NoError);
    EXPECT_THAT(steps_, IsEmpty());
}

TEST_F(Printing, ABegunFilmIsPrintedAtTheEndUnlessItsAssociationIsLost) {
    ASSERT_EQ(Call("Open"), NoError);
    ASSERT_EQ(PrintImage(), NoError);
    abortedStep_ = "N-ACTION 9";
    EXPECT_EQ(Call("Close"), Error::AbortReceived);

    abortedStep_.clear();
    ASSERT_EQ(Call("Open"), NoError);
    statuses_["N-CREATE"] = 0;
    EXPECT_EQ(PrintImage(), Error::NoImageBoxes);
    ASSERT_EQ(PrintImage(true), NoError);
    TearDown();
    EXPECT_THAT(steps_, ElementsAre("N-CREATE", "N-SET 1.1", "N-ACTION 9", "N-DELETE 9"));
}

TEST_F(Printing, AFailedOpenLeavesThePrintAsUnopenedAndTheNextOpenWorks) {
    const std::string printerGet = std::string("N-GET ") + uid::PrinterInstance;
    const struct {
        std::string step;
        /// In place of success; none when the printer aborts instead.
        std::optional<long> status;
        Error error;
    } failures[] = {
        {printerGet, 0xC000, Error::Printer},
        {"N-CREATE", 0xC000, Error::Printer},
        {printerGet, std::nullopt, Error::AbortReceived},
    };
    for (const auto& [step, status, error] : failures) {
        SCOPED_TRACE(step);
        if (status) {
            statuses_[step] = *status;
        } else {
            abortedStep_ = step;
        }
        EXPECT_EQ(Call("Open"), error);
        EXPECT_EQ(PrintImage(), Error::PrinterNotOpen);
        EXPECT_THAT(steps_, IsEmpty());
        EXPECT_EQ(print_.Get("Connection").Object(), nullptr);
        EXPECT_EQ(Call("Close"), NoError);

        statuses_.clear();
        abortedStep_.clear();
        ASSERT_EQ(Call("Open"), NoError);
        ASSERT_EQ(PrintImage(), NoError);
    }
    print_.Put("Port", FreePort());
    EXPECT_NE(Call("Open"), NoError) << "nobody listens there";
    EXPECT_EQ(PrintImage(), Error::PrinterNotOpen);
}

}  // namespace
}  // namespace halvane::test
