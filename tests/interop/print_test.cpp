#include <map>

#include <gmock/gmock.h>

#include "net/normalised_host.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

/// A dcmprscp, which stores each film as one Stored Print object and an image for each box.
class PeerPrinter : public testing::Test {
protected:
    void SetUp() override {
        const long port = FreePort();
        WriteText(folder_ / "printer.cfg",
                  "[[GENERAL]]\n[DATABASE]\nDirectory = " + PeerArgument(folder_.Path()).Text() +
                      "\n[[COMMUNICATION]]\n[PRINTER]\nType = LOCALPRINTER\nAetitle = PRINTER\nPort = " +
                      std::to_string(port) +
                      "\nDisplayFormat = 2,2\nFilmSizeID = 14INX17IN\nMediumType = PAPER\nFilmDestination = BIN_1\n"
                      "MagnificationType = NONE\nSupports12Bit = true\n");
        printer_.emplace(PeerCommand{"dcmprscp", "-c", folder_ / "printer.cfg", "-p", "PRINTER"});
        ASSERT_TRUE(PumpUntil([&] { return IsPortTaken(port); })) << printer_->Output();
        print_.Put("Node", Loopback);
        print_.Put("Port", port);
        print_.Put("CallingAE", "USER");
        print_.Put("CalledAE", "PRINTER");
        print_.Put("Format", "STANDARD\\2,2");
    }

    Value Read(const std::filesystem::path& path) const {
        return Create("DicomImages").Call("ReadFile", path.wstring());
    }

    std::vector<SmartPtr<CMessage>> Stored(const char* sopClass) const {
        std::vector<SmartPtr<CMessage>> stored;
        for (const auto& file : std::filesystem::directory_iterator(folder_.Path())) {
            if (file.path().extension() != ".dcm") {
                continue;
            }
            if (auto object = ReadDataSetFile(file.path()); object->GetString(tag::SOPClassUID) == sopClass) {
                stored.push_back(std::move(object));
            }
        }
        return stored;
    }

    TempFolder folder_;
    Files files_;
    std::optional<BackgroundPeer> printer_;
    const Value print_ = Create("DicomPrint");
};

TEST_F(PeerPrinter, EachBoxOfAFilmHoldsThePixelsThatWereSent) {
    constexpr Tag ImageBoxContentSequence{0x2130, 0x0040};
    print_.Call("Open");
    EXPECT_EQ(TextOf(print_.Get("Printer"), {0x2110, 0x0010}), "NORMAL");
    std::vector<Bytes> sent;
    for (int position = 1; position <= 4; ++position) {
        const Value image = Read(NoiseFile(files_, position, 200).path);
        const Value rendered = image.Call("PrinterImage", 12, 1, false, 1, 0, 0, 0, 0);
        sent.push_back(
            BytesIn(files_.Read(rendered.Call("WriteArray", false, uid::ImplicitVRLittleEndian).Bytes())->GetFrame(1)));
        const bool raw = position == 4;
        print_.Call("PrintImage", raw ? rendered : image, raw, false);
    }
    EXPECT_EQ(print_.Get("NextPosition").Long(), 0);
    print_.Call("Close");

    std::map<std::string, Bytes> pixels;
    for (const SmartPtr<CMessage>& image : Stored(uid::HardcopyGrayscaleImageStorage)) {
        pixels[image->GetString(tag::SOPInstanceUID)] = BytesIn(image->GetFrame(1));
    }
    const auto films = Stored(uid::StoredPrintStorage);
    ASSERT_EQ(films.size(), 1U) << printer_->Output();
    const auto boxes = films[0]->GetSequenceItems(ImageBoxContentSequence);
    ASSERT_EQ(boxes.size(), 4U);
    for (const SmartPtr<CMessage>& box : boxes) {
        const int position = box->GetUS(tag::ImageBoxPosition);
        const auto image = box->GetSequenceItem(tag::ReferencedImageSequence)->GetString(tag::ReferencedSOPInstanceUID);
        EXPECT_TRUE(pixels.at(image) == sent.at(position - 1)) << position;
    }
}

TEST_F(PeerPrinter, AFailedOpenLeavesThePrinterFreeForTheNextCaller) {
    print_.Put("Colour", true);  // which this printer does not print
    EXPECT_EQ(ErrorOf([&] { print_.Call("Open"); }), Error::AbstractSyntaxNotNegotiated);
    EXPECT_EQ(ErrorOf([&] { print_.Call("PrintImage", Read(NoiseFile(files_, 1, 16).path), false, false); }),
              Error::PrinterNotOpen);
    EXPECT_EQ(print_.Get("Connection").Object(), nullptr);
    // It serves one association at a time, and would answer only once the first had gone.
    const PeerResult echo =
        RunPeer({"echoscu", "-ta", "30", "-aec", "PRINTER", Loopback, std::to_string(print_.Get("Port").Long())});
    EXPECT_EQ(echo.status, 0) << echo.output << printer_->Output();

    print_.Put("Colour", false);
    print_.Call("Open");
    EXPECT_EQ(TextOf(print_.Get("Printer"), {0x2110, 0x0010}), "NORMAL");
}

TEST_F(PeerPrinter, AnImageThatItRefusesIsANumberedError) {
    print_.Call("Open");
    print_.Get("ImageBox").Get("Attributes").Call("Add", 0x10, 0x10, "No attribute of an image box");
    try {
        print_.Call("PrintImage", Read(NoiseFile(files_, 1, 16).path), false, false);
        FAIL() << printer_->Output();
    } catch (const HostError& error) {
        EXPECT_EQ(error.code, 1421);
        EXPECT_THAT(error.description, HasSubstr("Failed to Send DicomImage Data (N-SET)"));
    }
}

}  // namespace
}  // namespace halvane::test
