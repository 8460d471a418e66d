/*
 * Drives GetFrame and the data set writer over compressed pixels, mostly built by hand, and checks
 * the frames, error numbers, log lines and colour labels that come out. Compressed puts one
 * fragment into a described image, OneRleSegment makes such a fragment for the RLE cases, and
 * RlePlugin names an entry of the plugin DLL for that syntax. Decoding happens inside GetFrame or
 * Encoded, so a plugin, setting or log listener has to be in place before either is called.
 */
#include <gmock/gmock.h>

#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/images.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

constexpr wchar_t PluginName[] = L"codec_plugin.dll";

SmartPtr<CMessage> Compressed(const FrameLayout& layout, const Bytes& fragment, const char* syntax) {
    SmartPtr<CMessage> image = Described(layout);
    image->SetPixelData(MakePixelDataFromFragment(CPixelBuffer::CopyOf(fragment), syntax));
    return image;
}

// An RLE frame opens with a 64-byte header of little-endian 32-bit numbers, the segment count and
// then the offsets, so low bytes are enough for one segment at offset 64. In the segment {1, 7, 8}
// the control byte 1 announces two literal bytes, and the result is 7, 8.
Bytes OneRleSegment(const Bytes& segment) {
    Bytes frame(64);
    frame[0] = 1;
    frame[4] = 64;
    frame.insert(frame.end(), segment.begin(), segment.end());
    return frame;
}

struct RlePlugin : ScopedPlugin {
    explicit RlePlugin(const wchar_t* entry)
        : ScopedPlugin(std::string("Decompress\\") + uid::RLELossless, PluginName, entry) {}
};

TEST(Decompress, APluginGetsTheFrameAndItsDescriptionAndIsUnloaded) {
    const RlePlugin plugin(L"Describe");
    const SmartPtr<CMessage> image = Compressed({20, 10, 3, 32, true}, {'H', 'A', 'L'}, uid::RLELossless);
    image->AddUS(tag::PixelRepresentation, 1);
    image->SetImplementationUID("1.2.99");
    // The frame takes 20 * 10 * 3 * 4 = 2400 bytes. This buffer is released at once so that its
    // block can serve the frame, and 0xEE would show behind the text if the output were not zeroed
    // for the plugin.
    CPixelBuffer::CopyOf(Bytes(2400, 0xEE));

    // The first three letters are those of the fragment, each moved on by one, which shows that
    // the plugin read the compressed bytes.
    std::string expected = "IBM 20x10x3 planar=1 bits=32 1.2.840.10008.1.2.5 MONOCHROME2 signed=1 elements=11 1.2.99";
    expected.resize(2400);
    EXPECT_EQ(AsText(image->GetFrame(1)->Bytes()), expected);
    EXPECT_EQ(GetModuleHandleW(PluginName), nullptr);
}

TEST(Decompress, APluginThatFailsOrIsMisnamedLeavesNothingBehind) {
    const SmartPtr<CMessage> image = Compressed({2, 1}, OneRleSegment({1, 7, 8}), uid::RLELossless);
    {
        const RlePlugin plugin(L"Fail");
#ifdef _WIN64
        EXPECT_THAT([&] { image->GetFrame(1); }, testing::ThrowsMessage<DCM_Exception>(HasSubstr("No licence")));
#else
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(1); }), Error::System);
#endif
    }
    // The same image is used again, so the earlier failure must not have been cached. With no such
    // entry in the DLL, the frame has to come from the built-in decoder.
    const RlePlugin plugin(L"NoSuchEntry");
    EXPECT_EQ(BytesIn(image->GetFrame(1)), (Bytes{7, 8}));
    EXPECT_EQ(GetModuleHandleW(PluginName), nullptr);
}

TEST(Decompress, WhatCannotBeDecodedHasANumberedErrorAndIsNotWrittenAsNothing) {
    // The fragment is sound RLE for two 8-bit samples, so each row fails through its layout or its
    // syntax: three samples, for example, need three segments. The 60000 * 60000 bytes still fit
    // in 32 bits, so that row is refused for what the fragment can hold.
    const struct {
        FrameLayout layout;
        const char* syntax;
        Error error;
    } cases[] = {
        {{2, 1}, uid::JPEGLSLossless, Error::UnsupportedTransferSyntax},
        {{2, 1}, uid::MPEG2MainProfile, Error::NoDataToFind},
        {{2, 1, 3}, uid::RLELossless, Error::RleSegmentCount},
        {{2, 1}, uid::JPEGLossless, Error::NotJpegFile},
        {{2, 1}, uid::JPEGBaseline, Error::Jpeg8Error},
        {{0, 0}, uid::RLELossless, Error::BadPixelData},
        {{60000, 60000}, uid::RLELossless, Error::ShortPixelData},
    };
    for (const auto& [layout, syntax, error] : cases) {
        const SmartPtr<CMessage> image = Compressed(layout, OneRleSegment({1, 7, 8}), syntax);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(1); }), error);
        // Writing a native syntax has to decode first and must pass the same error on.
        EXPECT_EQ(ErrorOf([&] { Encoded(*image, uid::ExplicitVRLittleEndian); }), error);
    }
    // No JPEG stream of 30 KB can fill 78 MB, nor one of 2 KB samples of 7 KB, so neither is taken.
    const struct {
        FrameLayout layout;
        std::size_t streamSize;
    } vast[] = {{{65534, 400, 3}, 30000}, {{100, 100, 3, 56167}, 2000}};
    for (const auto& [layout, streamSize] : vast) {
        const SmartPtr<CMessage> image = Compressed(layout, Bytes(streamSize), uid::JPEGExtended);
        EXPECT_EQ(ErrorOf([&] { image->GetFrame(1); }), Error::ShortPixelData) << streamSize;
    }
}

TEST(Decompress, ADecodersWarningReachesTheLog) {
    LogListener log(LogLevel::Warnings);
    // RLE stores a 16-bit sample as two segments, one for each byte, but this frame has one.
    // GetFrame does not throw here, so the log line is what tells of it.
    Compressed({1, 1, 1, 16}, OneRleSegment({1, 7, 8}), uid::RLELossless)->GetFrame(1);
    EXPECT_THAT(log.Lines(), testing::ElementsAre(HasSubstr("corrupt RLE encoding")));
}

TEST(Decompress, AnOldEncodersStreamIsKnownByItsWritersUid) {
    // One sample, whose difference has category 16 and is followed by the bits 0x1234.
    const Bytes stream{0xFF, 0xD8, 0xFF, 0xC3, 0, 11, 16, 0, 1, 0, 1, 1, 0,    0x11, 0,    0xFF, 0xC4, 0,
                       20,   0,    0,    0,    0, 0,  0,  0, 0, 1, 0, 0, 0,    0,    0,    0,    0,    0,
                       16,   0xFF, 0xDA, 0,    8, 1,  0,  0, 1, 0, 0, 0, 0x12, 0x34, 0xFF, 0xD9};
    // The first sample is predicted as 0x8000. By the standard, category 16 has no further bits
    // and means 0x8000, so the sum wraps to 0. For the old writer the 16 bits are the difference,
    // and 0x8000 + 0x1234 = 0x9234.
    for (const auto& [creator, sample] : {std::pair{"1.2.3", 0}, {"1.2.826.0.1.7519264.1.1.3.0.0.7", 0x9234}}) {
        const SmartPtr<CMessage> image = Compressed({1, 1, 1, 16}, stream, uid::JPEGLossless);
        image->SetImplementationUID(creator);
        EXPECT_EQ(image->GetFrame(1)->Samples<std::uint16_t>()[0], sample);
    }
}

TEST(Decompress, ForceRgbRelabelsColourBeforeItIsWrittenAndLeavesGreyAlone) {
    const ScopedSetting forceRgb("ForceRGB", 1L, 0L);
    Files files;
    const SmartPtr<CMessage> colour = ReadDataSetFile(SampleFile("SC_rgb_dcmtk_+eb+cy+s2.dcm"));
    ASSERT_EQ(colour->GetPhotometric(), "YBR_FULL_422");
    const SmartPtr<CMessage> written = files.Read(Encoded(*colour, uid::ExplicitVRLittleEndian));
    EXPECT_EQ(written->GetPhotometric(), "RGB");
    const Bytes frame = BytesIn(written->GetFrame(1));
    EXPECT_THAT(Bytes(frame.begin(), frame.begin() + 3),
                testing::ElementsAre(testing::Gt(250), testing::Lt(5), testing::Lt(5)));

    // Without a label there is nothing to correct, yet the decoded colour must still be written as
    // RGB.
    const SmartPtr<CMessage> unlabelled = ReadDataSetFile(SampleFile("SC_rgb_dcmtk_+eb+cy+s2.dcm"));
    unlabelled->RemoveAttribute(tag::PhotometricInterpretation);
    EXPECT_EQ(files.Read(Encoded(*unlabelled, uid::ExplicitVRLittleEndian))->GetPhotometric(), "RGB");

    const SmartPtr<CMessage> grey = ReadDataSetFile(SampleFile("JPGExtended.dcm"));
    grey->GetFrame(1);
    EXPECT_EQ(grey->GetPhotometric(), "MONOCHROME2");
}

}  // namespace
}  // namespace halvane::test
