/*
 * Checks the lossless JPEG codec against the command-line tools of DCMTK and GDCM, in both
 * directions. PixelsOf makes repeatable noise, and FileMaker wraps raw pixels or compressed
 * streams in a DICOM file. For reading, dcmcjpeg compresses such a file and the library decodes
 * the result; for writing, the streams from Encode go into a file that dcmdjpeg or gdcmconv
 * decompresses. Both ways share in_ and out_ of the fixture, so the steps must run one after
 * another.
 */
#include "codec/lossless_jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "codec/bytes.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// The range of a frame's samples.
struct Range {
    // Both ends are inclusive, and PixelsOf makes both occur.
    int lowest;
    int highest;
};

struct Picture {
    const char* name;
    FrameLayout layout;
    int bitsStored;
    std::vector<Range> frames;

    // Goes by the last frame alone, so negative samples must occur there: frames of 0 to 2047 and
    // then -2048 to 2047 count as signed. There must be at least one frame.
    bool IsSigned() const { return frames.back().lowest < 0; }
};

// 38 by 21 gives an even 798 bytes, where 37 by 21 would give 777. WithPixels adds no padding, and
// DICOM wants values of even length.
const Picture Grey8{"8 bits", {38, 21, 1, 8}, 8, {{0, 255}}};
const Picture Signed8{"8 bits, signed", {38, 21, 1, 8}, 8, {{-128, 127}}};
const Picture Grey12{"12 bits", {37, 21, 1, 16}, 12, {{0, 4095}, {0, 4095}}};
const Picture Signed12{"12 bits, signed", {37, 21, 1, 16}, 12, {{-2048, 2047}}};
const Picture Grey16{"16 bits", {37, 21, 1, 16}, 16, {{0, 65535}}};
const Picture Signed16{"16 bits, signed", {37, 21, 1, 16}, 16, {{-32768, 32767}}};
const Picture Colour8{"colour", {38, 21, 3, 8}, 8, {{0, 255}}};
const Picture Planar16{"planar colour of 16 bits", {37, 21, 3, 16, true}, 16, {{0, 65535}}};

void Append(Bytes& bytes, std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

/// A ramp with noise, and jumps to both ends of the range.
Bytes PixelsOf(const Picture& picture) {
    // The fixed seed makes repeated calls return the same bytes, so a test can build its expected
    // pixels a second time.
    std::mt19937 random(1);
    Bytes pixels;
    for (const auto [lowest, highest] : picture.frames) {
        for (unsigned i = 0; i < picture.layout.SampleCount(); ++i) {
            // The sum is unsigned, so a negative lowest wraps round and comes out right in the
            // int: for -128 to 127, i = 1 and noise of 5 give 102 % 256 = 102, and so -26.
            const int ramp = lowest + (i * 97 + random() % 40) % (highest - lowest + 1);
            const int sample = i % 23 == 0 ? lowest : i % 29 == 0 ? highest : ramp;
            Append(pixels, BytesOf(sample).first(picture.layout.BytesPerSample()));
        }
    }
    return pixels;
}

Bytes Interleaved(const Bytes& pixels, const FrameLayout& layout) {
    if (!layout.planar) {
        return pixels;
    }
    const std::size_t size = layout.BytesPerSample();
    Bytes interleaved;
    for (std::size_t i = 0; i < layout.SampleCount(); ++i) {
        // Finds the sample in its plane: with 3 planes of 777 pixels, i = 4 reads sample 4 % 3 *
        // 777 + 4 / 3 = 778, the second of the second plane.
        Append(interleaved, {&pixels[(i % layout.samples * layout.PixelCount() + i / layout.samples) * size], size});
    }
    return interleaved;
}

std::vector<Bytes> Encode(const Bytes& pixels, const Picture& picture, bool firstOrderOnly) {
    const std::size_t size = picture.layout.FrameSize();
    // Looks at the pixels of the whole picture, so that the streams of its frames share one
    // precision.
    const int precision = LosslessPrecision(pixels, picture.layout, picture.bitsStored);
    std::vector<Bytes> streams(picture.frames.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        LosslessJpegEncode({&pixels[i * size], size}, picture.layout, {precision, firstOrderOnly}, streams[i]);
    }
    return streams;
}

/// Makes files by hand, in explicit VR little endian, so that the codec meets its peers without our own writer.
class FileMaker {
public:
    FileMaker(const Picture& picture, const std::string& syntax) {
        const FrameLayout& layout = picture.layout;
        Append(bytes_, TextBytes("DICM"));
        // The group length counts the one element that follows in group 0002: 8 bytes of tag, VR
        // and length, then the UID padded to even. A UID of 19 characters gives 8 + 20 = 28.
        Element(0x0002, 0x0000, "UL", BytesOf(static_cast<std::uint32_t>(8 + (syntax.size() + 1) / 2 * 2)));
        Text(0x0002, 0x0010, "UI", syntax);
        Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7.3");
        Text(0x0008, 0x0018, "UI", "1.2.3.4");
        Number(0x0002, layout.samples);
        // These values bring their own trailing space, because Text pads with a null, which DICOM
        // reserves for UIDs.
        Text(0x0028, 0x0004, "CS", layout.samples == 1 ? "MONOCHROME2 " : "RGB ");
        if (layout.samples != 1) {
            Number(0x0006, layout.planar);
        }
        Text(0x0028, 0x0008, "IS", std::to_string(picture.frames.size()) + " ");
        Number(0x0010, layout.rows);
        Number(0x0011, layout.columns);
        Number(0x0100, layout.bitsAllocated);
        Number(0x0101, picture.bitsStored);
        Number(0x0102, picture.bitsStored - 1);
        Number(0x0103, picture.IsSigned());
    }

    Bytes WithPixels(const Bytes& pixels, const char* vr) {
        StartPixelData(vr, pixels.size());
        Append(bytes_, pixels);
        return bytes_;
    }

    Bytes WithFragments(const std::vector<Bytes>& fragments) {
        StartPixelData("OB", 0xFFFFFFFF);
        // The empty first item is the Basic Offset Table, which must be there even without
        // offsets. One fragment for each frame then lets a reader tell the frames apart.
        Item(0xE000, {});
        for (const Bytes& fragment : fragments) {
            Item(0xE000, fragment);
        }
        Item(0xE0DD, {});
        return bytes_;
    }

private:
    void Element(std::uint16_t group, std::uint16_t element, const char* vr, std::span<const std::uint8_t> value) {
        Append(bytes_, BytesOf(std::array{group, element}));
        Append(bytes_, TextBytes(vr));
        Append(bytes_, BytesOf(static_cast<std::uint16_t>(value.size())));
        Append(bytes_, value);
    }

    void Text(std::uint16_t group, std::uint16_t element, const char* vr, std::string text) {
        text.resize((text.size() + 1) / 2 * 2);
        Element(group, element, vr, TextBytes(text));
    }

    void Number(std::uint16_t element, std::uint16_t value) { Element(0x0028, element, "US", BytesOf(value)); }

    void StartPixelData(const char* vr, std::uint32_t length) {
        // OB and OW have two reserved bytes and then a length of 32 bits. The 16-bit zero length
        // that Element writes for an empty value serves as the reserved bytes.
        Element(0x7FE0, 0x0010, vr, {});
        Append(bytes_, BytesOf(length));
    }

    void Item(std::uint16_t element, const Bytes& value) {
        Append(bytes_, BytesOf(std::array<std::uint16_t, 2>{0xFFFE, element}));
        Append(bytes_, BytesOf(static_cast<std::uint32_t>(value.size())));
        Append(bytes_, value);
    }

    // The preamble of 128 zero bytes. Braces would make a vector of one byte instead.
    Bytes bytes_ = Bytes(128);
};

class LosslessJpegPeers : public testing::Test {
protected:
    void Run(PeerCommand command) {
        command.insert(command.end(), {in_, out_});
        const PeerResult result = RunPeer(command);
        ASSERT_EQ(result.status, 0) << result.output;
    }

    Bytes CompressedByPeerAndRead(const Picture& picture, int predictor, int pointTransform = 0) {
        const char* vr = picture.layout.bitsAllocated == 8 ? "OB" : "OW";
        WriteBytes(in_, FileMaker(picture, "1.2.840.10008.1.2.1").WithPixels(PixelsOf(picture), vr));
        // dcmcjpeg heeds +sv, the predictor, only together with +el.
        Run({"dcmcjpeg", "+el", "+sv", std::to_string(predictor), "+pt", std::to_string(pointTransform)});
        const Value dataSet = Create("DicomDataSets").Call("ReadFile", out_.wstring());
        return dataSet.Get("Attributes").Get("Item", 0x7FE0, 0x0010).Get("RawData", 0).Bytes();
    }

    // The picture is a copy because its planar flag is cleared for the file's header. Pixels,
    // streams and expected bytes must be made before that, while the flag still tells how the
    // samples lie.
    void ExpectPeerToRead(const PeerCommand& peer, Picture picture, bool firstOrderOnly) {
        const Bytes pixels = PixelsOf(picture);
        const std::vector<Bytes> streams = Encode(pixels, picture, firstOrderOnly);
        const Bytes expected = Interleaved(pixels, picture.layout);
        picture.layout.planar = false;  // PS3.5 8.2.1
        const char* syntax = firstOrderOnly ? "1.2.840.10008.1.2.4.70" : "1.2.840.10008.1.2.4.57";
        WriteBytes(in_, FileMaker(picture, syntax).WithFragments(streams));
        Run(peer);
        const Bytes file = ReadBytes(out_);
        // Compares backwards from the end of the file, where the pixel data lies, so the header's
        // length does not matter. The size is checked first because std::equal would otherwise run
        // past a short file.
        EXPECT_TRUE(file.size() > expected.size() && std::equal(expected.rbegin(), expected.rend(), file.rbegin()))
            << picture.name << ", " << syntax << ", " << peer[0].Text();
    }

private:
    // Must be declared before the two paths, which are initialised from it.
    TempFolder folder_;
    std::filesystem::path in_ = folder_ / "in.dcm";
    std::filesystem::path out_ = folder_ / "out.dcm";
};

TEST_F(LosslessJpegPeers, FramesOfEveryPredictorAreReadBitForBit) {
    for (const Picture& picture : {Grey8, Signed8, Grey12, Grey16, Signed16, Colour8, Planar16}) {
        for (int predictor = 1; predictor <= 7; ++predictor) {
            // dcmcjpeg sets Planar Configuration to 0.
            EXPECT_TRUE(CompressedByPeerAndRead(picture, predictor) == Interleaved(PixelsOf(picture), picture.layout))
                << picture.name << ", predictor " << predictor;
        }
    }
}

TEST_F(LosslessJpegPeers, APointTransformClearsTheLowestBits) {
    for (const Picture& picture : {Grey8, Grey16, Colour8}) {
        Bytes expected = PixelsOf(picture);
        for (std::size_t at = 0; at < expected.size(); at += picture.layout.BytesPerSample()) {
            // A transform by 3 drops three bits, so 0xFF becomes 0xF8. With 16 bits the loop steps
            // by two and so touches just the low byte, which comes first.
            expected[at] &= ~7;
        }
        EXPECT_TRUE(CompressedByPeerAndRead(picture, 6, 3) == expected) << picture.name;
    }
}

TEST_F(LosslessJpegPeers, OurStreamsAreReadBitForBit) {
    // Samples reach 65535 though 12 bits are stored, so the upper four bits must survive as well.
    const Picture overlaid{"12 bits under an overlay", {37, 21, 1, 16}, 12, {{0, 65535}}};
    const Picture narrow{"8 bits in 16", {37, 21, 1, 16}, 8, {{0, 255}}};
    const Picture laterNegative{"negative in the second frame", {37, 21, 1, 16}, 12, {{0, 2047}, {-2048, 2047}}};
    // +cn forbids a colour conversion and +px asks for samples by pixel, the order of the expected
    // bytes.
    const PeerCommand dcmtk{"dcmdjpeg", "+cn", "+px"};
    for (const bool firstOrderOnly : {true, false}) {
        for (const Picture& picture :
             {Grey8, Signed8, Grey12, Signed12, Grey16, Signed16, Colour8, Planar16, narrow, laterNegative}) {
            ExpectPeerToRead(dcmtk, picture, firstOrderOnly);
            ExpectPeerToRead({"gdcmconv", "--raw"}, picture, firstOrderOnly);
        }
        // gdcmconv clears the bits above Bits Stored, whoever wrote the stream.
        ExpectPeerToRead(dcmtk, overlaid, firstOrderOnly);
    }
}

}  // namespace
}  // namespace halvane::test
