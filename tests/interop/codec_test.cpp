/*
 * Holds the RLE and JPEG codecs to what the DCMTK and GDCM command line tools make of the same
 * pixels, in both directions. Picture computes a frame, and the fixture wraps it in a DICOM file
 * by way of a text dump and dump2dcm, either native for a peer to compress or with our own coded
 * stream inside. Pixels come back through OurPixels or through a peer's decoder followed by
 * gdcmraw. RLE must return the same bytes, while lossy JPEG may differ by a small tolerance.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <random>
#include <sstream>

#include "codec/jpeg.h"
#include "codec/rle.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::filesystem::path;

// Odd widths, more pixels than the decoder takes at once, and no whole number of JPEG blocks.
constexpr FrameLayout Grey8{.columns = 151, .rows = 38};
constexpr FrameLayout Grey12{.columns = 151, .rows = 38, .bitsAllocated = 16};
constexpr FrameLayout Colour8{.columns = 151, .rows = 38, .samples = 3};
constexpr FrameLayout Colour12{.columns = 151, .rows = 38, .samples = 3, .bitsAllocated = 16};
constexpr FrameLayout Planes8{.columns = 151, .rows = 38, .samples = 3, .planar = true};

// Gives 8 for 8 bits allocated and 12 for 16. Picture scales its levels by it and MakeFile writes
// it into the header, so the samples and their description change together.
int BitsStored(const FrameLayout& layout) {
    return std::min(layout.bitsAllocated, 12);
}

/// A gradient for each sample, with noise in its lower half.
Bytes Picture(const FrameLayout& layout) {
    // The generator keeps its default seed, so a second call with the same layout repeats the
    // noise. The tests rely on this: they compare with a new Picture, not with a saved one.
    std::mt19937 random;
    Bytes frame(layout.FrameSize());
    for (int pixel = 0; pixel < layout.columns * layout.rows; ++pixel) {
        const int x = pixel % layout.columns;
        const int y = pixel / layout.columns;
        const int levels[] = {230 - x, 20 + 3 * y, 40 + x / 3};
        for (int s = 0; s < layout.samples; ++s) {
            // Twelve-bit samples are the 8-bit levels times 16: 230 becomes 3680, or 3682 with the
            // most noise, still below 4096. The noise is added after the shift, so it is 0 to 2 at
            // either depth; with 38 rows it starts at row 19.
            const int value = (levels[s] << (BitsStored(layout) - 8)) + (2 * y < layout.rows ? 0 : random() % 3);
            // In planes, sample s lies s whole planes further on. Interleaved by pixel, sample 1
            // of pixel 2 in a frame of three samples has index 2 * 3 + 1 = 7.
            const std::size_t index = layout.planar ? s * layout.PixelCount() + pixel : pixel * layout.samples + s;
            std::memcpy(&frame[index * layout.BytesPerSample()], &value, layout.BytesPerSample());
        }
    }
    return frame;
}

// Returns the greatest distance between samples at the same place, read as unsigned. Sizes are
// compared in pairs of bytes: 5 and 6 both make 3 and pass, 6 and 7 make 3 and 4 and fail. After a
// mismatch the loop still covers the shorter length.
int LargestDifference(const Bytes& ours, const Bytes& theirs, int bytesPerSample) {
    // Pixel Data of an odd length is padded.
    EXPECT_EQ((ours.size() + 1) / 2, (theirs.size() + 1) / 2);
    int largest = 0;
    for (std::size_t at = 0; at < std::min(ours.size(), theirs.size()); at += bytesPerSample) {
        int one = 0;
        int other = 0;
        std::memcpy(&one, &ours[at], bytesPerSample);
        std::memcpy(&other, &theirs[at], bytesPerSample);
        largest = std::max(largest, std::abs(one - other));
    }
    return largest;
}

Bytes OurPixels(const path& file) {
    return Create("DicomDataSets")
        .Call("ReadFile", file.wstring())
        .Get("Attributes")
        .Get("Item", 0x7FE0, 0x10)
        .Get("RawData", 0)
        .Bytes();
}

// GoogleTest builds a new fixture for each test, so the folder and the file numbers start afresh
// there, while the cases of a loop within one test share them.
class PeerCodecs : public testing::Test {
protected:
    /// Runs a program that makes one file from another.
    path Convert(PeerCommand command, const path& input) {
        path output = folder_ / std::to_string(++files_);
        // The command is the function's own copy, so the caller's never gains the two paths. The
        // lossy test counts on that when it prints an encoder's last option after using it.
        command.insert(command.end(), {input, output});
        const PeerResult result = RunPeer(command);
        EXPECT_EQ(result.status, 0) << result.output;
        return output;
    }

    // The decoder first writes a DICOM file without compression, and gdcmraw then takes the bare
    // pixel bytes out of that one.
    Bytes PixelsDecodedBy(const PeerCommand& decoder, const path& file) {
        return ReadBytes(Convert({"gdcmraw"}, Convert(decoder, file)));
    }

    path NativeFile(const FrameLayout& layout) {
        return MakeFile(layout, "1.2.840.10008.1.2.1", "RGB", "(7fe0,0010) OW =" + Saved(Picture(layout)));
    }

    // The first item of a pixel sequence is the offset table, which may be empty. The stream must
    // therefore come second, where it is read as the frame's only fragment.
    path EncapsulatedFile(const FrameLayout& layout, const char* syntax, const char* colour, const Bytes& stream) {
        return MakeFile(layout, syntax, colour,
                        "(7fe0,0010) OB (PixelSequence)\n(fffe,e000) pi (no value available)\n(fffe,e000) pi =" +
                            Saved(stream) + "\n(fffe,e0dd) na");
    }

private:
    // One file serves for all values, so dump2dcm must have read it before the next call. Both
    // callers pass the name straight to MakeFile, which runs the tool before it returns.
    std::string Saved(const Bytes& bytes) {
        WriteBytes(folder_ / "value", bytes);
        return PeerArgument(folder_ / "value").Text();
    }

    // A layout of one sample is labelled MONOCHROME2 whatever colour says. With 16 bits allocated,
    // the header gets 12 bits stored and 11 as the high bit.
    path MakeFile(const FrameLayout& layout, const char* syntax, const char* colour, const std::string& pixelData) {
        std::ostringstream dump;
        dump << "(0002,0010) UI [" << syntax << "]\n(0008,0016) UI [1.2.840.10008.5.1.4.1.1.7]\n(0008,0018) UI [1.2.3]"
             << "\n(0028,0002) US " << layout.samples                                          //
             << "\n(0028,0004) CS [" << (layout.samples == 1 ? "MONOCHROME2" : colour) << "]"  //
             << "\n(0028,0006) US " << layout.planar                                           //
             << "\n(0028,0010) US " << layout.rows                                             //
             << "\n(0028,0011) US " << layout.columns                                          //
             << "\n(0028,0100) US " << layout.bitsAllocated                                    //
             << "\n(0028,0101) US " << BitsStored(layout)                                      //
             << "\n(0028,0102) US " << BitsStored(layout) - 1                                  //
             << "\n(0028,0103) US 0\n"
             << pixelData << "\n";
        WriteText(folder_ / "dump", dump.str());
        return Convert({"dump2dcm"}, folder_ / "dump");
    }

    TempFolder folder_;
    int files_ = 0;
};

TEST_F(PeerCodecs, WeReadTheirRleBitForBit) {
    for (const FrameLayout& layout : {Grey8, Grey12, Colour8, Colour12, Planes8}) {
        EXPECT_TRUE(OurPixels(Convert({"dcmcrle"}, NativeFile(layout))) == Picture(layout))
            << layout.samples << " x " << layout.bitsAllocated;
    }
}

TEST_F(PeerCodecs, TheyReadOurRleBitForBit) {
    for (const FrameLayout& layout : {Grey8, Grey12, Colour8, Colour12, Planes8}) {
        Bytes stream;
        RleEncode(Picture(layout), layout, stream);
        const path file = EncapsulatedFile(layout, "1.2.840.10008.1.2.5", "RGB", stream);
        SCOPED_TRACE(testing::Message() << layout.samples << " x " << layout.bitsAllocated);
        EXPECT_TRUE(PixelsDecodedBy({"dcmdrle"}, file) == Picture(layout));
        // GDCM gets these two wrong whoever encodes them.
        if (layout != Colour12 && layout != Planes8) {
            EXPECT_TRUE(PixelsDecodedBy({"gdcmconv", "--raw"}, file) == Picture(layout));
        }
    }
}

TEST_F(PeerCodecs, WeReadTheirLossyJpegAsTheyDo) {
    const std::pair<FrameLayout, PeerCommand> cases[] = {
        {Grey8, {"dcmcjpeg", "+eb"}},           {Grey8, {"dcmcjpeg", "+ee"}},
        {Grey12, {"dcmcjpeg", "+ee"}},          {Colour8, {"dcmcjpeg", "+eb", "+s2"}},
        {Colour8, {"dcmcjpeg", "+eb", "+n1"}},  {Colour8, {"dcmcjpeg", "+eb", "+cr"}},
        {Colour12, {"dcmcjpeg", "+ee", "+s2"}}, {Colour12, {"dcmcjpeg", "+ee", "+cr"}},
    };
    for (const auto& [layout, encoder] : cases) {
        const path file = Convert(encoder, NativeFile(layout));
        // With +cn the peer converts no colours and with +px it interleaves them by pixel, so both
        // sides are compared as coded. Two decoders may round the inverse transform differently,
        // hence the difference of 1 allowed below.
        const Bytes theirs = PixelsDecodedBy({"dcmdjpeg", "+cn", "+px"}, file);
        EXPECT_LE(LargestDifference(OurPixels(file), theirs, layout.BytesPerSample()), 1)
            << encoder.back().Text() << ", " << layout.samples << " x " << layout.bitsAllocated;
    }
}

TEST_F(PeerCodecs, FramesLabelledRgbComeOutAsRgbHoweverTheyAreCoded) {
    const std::pair<const char*, const char*> samplesAndConversions[] = {
        {"SC_jpeg_no_color_transform.dcm", "+cn"},
        {"SC_jpeg_no_color_transform_2.dcm", "+cn"},
        {"SC_rgb_jpeg_lossy_gdcm.dcm", "+ca"},
    };
    // The peer is told for each file whether to convert: +cn leaves the decoded samples alone, +ca
    // converts them in any case. OurPixels passes no such hint, so our reader has to tell from the
    // file.
    for (const auto& [name, conversion] : samplesAndConversions) {
        const Bytes theirs = PixelsDecodedBy({"dcmdjpeg", conversion, "+px"}, SampleFile(name));
        EXPECT_LE(LargestDifference(OurPixels(SampleFile(name)), theirs, 1), 1) << name;
    }
}

TEST_F(PeerCodecs, TheyReadOurLossyJpegInItsTrueColours) {
    for (const FrameLayout& layout : {Grey8, Grey12, Colour8, Colour12}) {
        // Baseline JPEG has no 12-bit samples, so the deeper layouts are coded as extended, and
        // the transfer syntax has to follow the same choice.
        const bool baseline = layout.bitsAllocated == 8;
        Bytes stream;
        JpegEncode(Picture(layout), layout, {.quality = 100, .forceBaseline = baseline}, stream);
        const char* const syntax = baseline ? "1.2.840.10008.1.2.4.50" : "1.2.840.10008.1.2.4.51";
        const path file = EncapsulatedFile(layout, syntax, "YBR_FULL_422", stream);
        // Colour loses half of its chroma samples.
        const int tolerance = layout.samples == 1 ? 1 : 6 << (BitsStored(layout) - 8);
        // Grey may be off by 1 at either depth. Colour8 may be off by 6 << 0 = 6 and Colour12 by 6
        // << 4 = 96, the same share of its range. Without +cn the peer converts YBR back, so its
        // output can be compared with the RGB picture.
        EXPECT_LE(
            LargestDifference(Picture(layout), PixelsDecodedBy({"dcmdjpeg", "+px"}, file), layout.BytesPerSample()),
            tolerance)
            << layout.samples << " x " << layout.bitsAllocated;
        if (layout.samples == 1) {
            EXPECT_LE(LargestDifference(Picture(layout), PixelsDecodedBy({"gdcmconv", "--raw"}, file),
                                        layout.BytesPerSample()),
                      tolerance);
        }
    }
}

}  // namespace
}  // namespace halvane::test
