#include <optional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "frame/uids.h"
#include "pixel/images.h"
#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

SmartPtr<CMessage> Noise(const FrameLayout& layout, int frames, const char* photometric, int bitsStored) {
    std::mt19937 random(7);
    Bytes bytes(static_cast<std::size_t>(layout.FrameSize()) * frames);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const bool highByte = layout.bitsAllocated == 16 && at % 2 == 1;
        bytes[at] = static_cast<std::uint8_t>(random() % (highByte ? 1U << (bitsStored - 8) : 256));
    }
    SmartPtr<CMessage> image = WithPixels(Described(layout, frames, photometric), bytes);
    image->AddUS(tag::BitsStored, bitsStored);
    image->AddUS(tag::HighBit, bitsStored - 1);
    image->AddUS(tag::PixelRepresentation, 0);
    return image;
}

/// Every frame, pixel by pixel however its samples are arranged.
Bytes SamplesOf(CMessage& image) {
    const FrameLayout layout = image.GetFrameLayout();
    const std::size_t width = layout.BytesPerSample();
    Bytes samples;
    for (int number = 1; number <= image.GetNumberOfFrames(); ++number) {
        const Bytes frame = BytesIn(image.GetFrame(number));
        for (std::size_t index = 0; index < layout.SampleCount(); ++index) {
            const auto at = layout.planar ? index % 3 * layout.PixelCount() + index / 3 : index;
            samples.insert(samples.end(), &frame[at * width], &frame[at * width] + width);
        }
    }
    return samples;
}

class WrittenForPeers : public testing::Test {
protected:
    SmartPtr<CMessage> DecodedBy(PeerCommand command, const std::filesystem::path& file) {
        const std::filesystem::path decoded = files_.NewName();
        command.insert(command.end(), {file, decoded});
        const PeerResult result = RunPeer(command);
        EXPECT_EQ(result.status, 0) << result.output;
        return ReadDataSetFile(decoded);
    }

    Files files_;
};

TEST_F(WrittenForPeers, EveryLosslessSyntaxComesBackBitForBit) {
    const struct {
        const char* name;
        SmartPtr<CMessage> image;
    } cases[] = {
        {"signed CT", ReadDataSetFile(SampleFile("CT_small.dcm"))},
        {"from RLE", ReadDataSetFile(SampleFile("SC_rgb_rle_2frame.dcm"))},
        {"12 bits", Noise({33, 17, 1, 16}, 3, "MONOCHROME2", 12)},
        {"odd size", Noise({33, 17}, 1, "MONOCHROME1", 8)},  // gdcmconv cannot read several such RLE frames
        {"planar", Noise({32, 17, 3, 8, true}, 2, "RGB", 8)},
        {"planar YBR", Noise({32, 17, 3, 8, true}, 1, "YBR_FULL", 8)},
        {"16-bit planar", Noise({32, 17, 3, 16, true}, 2, "RGB", 16)},
    };
    for (const auto& [name, image] : cases) {
        const Bytes expected = SamplesOf(*image);
        for (const std::string syntax : {uid::RLELossless, uid::JPEGLossless, uid::JPEGLosslessFirstOrder}) {
            SCOPED_TRACE(name + (" as " + syntax));
            const bool rle = syntax == uid::RLELossless;
            const std::filesystem::path file = files_.Save(Encoded(*image, syntax));
            const SmartPtr<CMessage> decoded =
                DecodedBy(rle ? PeerCommand{"dcmdrle"} : PeerCommand{"dcmdjpeg", "+cn"}, file);
            EXPECT_TRUE(SamplesOf(*decoded) == expected);
            EXPECT_EQ(decoded->GetPhotometric(), image->GetPhotometric());
            // gdcmconv cannot decode 16-bit colour, whoever wrote it.
            if (image->GetSamplesPerPixel() == 1 || image->GetBitsAllocated() == 8) {
                EXPECT_TRUE(SamplesOf(*DecodedBy({"gdcmconv", "--raw"}, file)) == expected);
            }
        }
    }
}

constexpr int Side = 16;
constexpr std::array<std::uint8_t, 3> Orange{240, 120, 20};

SmartPtr<CMessage> Flat(const char* photometric, const Bytes& pixel) {
    Bytes planes;
    for (const std::uint8_t sample : pixel) {
        planes.insert(planes.end(), Side * Side, sample);
    }
    const int samples = static_cast<int>(pixel.size());
    SmartPtr<CMessage> image = WithPixels(Described({Side, Side, samples, 8, samples > 1}, 1, photometric), planes);
    image->AddUS(tag::BitsStored, 8);
    image->AddUS(tag::HighBit, 7);
    image->AddUS(tag::PixelRepresentation, 0);
    return image;
}

SmartPtr<CMessage> OrangeFromAPalette() {
    SmartPtr<CMessage> image = Flat("PALETTE COLOR", {9});
    for (std::uint16_t channel = 0; channel < 3; ++channel) {
        const auto ofChannel = [=](Tag red) {
            return Tag{red.group, static_cast<std::uint16_t>(red.element + channel)};
        };
        std::vector<std::uint16_t> entries(256, 0xFFFF);
        entries[9] = Orange[channel] * 257;
        image->AddBinary<std::uint16_t>(ofChannel(tag::RedPaletteColorLookupTableDescriptor), {{256, 0, 16}});
        image->AddBinary<std::uint16_t>(ofChannel(tag::RedPaletteColorLookupTableData), entries);
    }
    return image;
}

void ExpectOrange(CMessage& image) {
    ASSERT_EQ(image.GetPhotometric(), "RGB");
    const Bytes samples = SamplesOf(image);
    for (std::size_t at = 0; at < samples.size(); ++at) {
        ASSERT_NEAR(samples[at], Orange[at % 3], 3) << at;
    }
}

TEST_F(WrittenForPeers, LossyColourShowsItsTrueColours) {
    for (const SmartPtr<CMessage>& image : {Flat("RGB", {240, 120, 20}), Flat("BGR", {20, 120, 240}),
                                            Flat("YBR_FULL", {144, 58, 196}), OrangeFromAPalette()}) {
        for (const char* syntax : {uid::JPEGBaseline, uid::JPEGExtended}) {
            SCOPED_TRACE(image->GetPhotometric() + " as " + syntax);
            const std::filesystem::path file = files_.Save(Encoded(*image, syntax));
            const SmartPtr<CMessage> written = ReadDataSetFile(file);
            EXPECT_EQ(written->GetPhotometric(), "YBR_FULL_422");
            EXPECT_FALSE(written->Has(tag::RedPaletteColorLookupTableData));
            ExpectOrange(*DecodedBy({"dcmdjpeg"}, file));

            const SmartPtr<CMessage> ybr = DecodedBy({"gdcmconv", "--raw"}, file);
            EXPECT_TRUE(ybr->GetPhotometric().starts_with("YBR_FULL"));
            EXPECT_NEAR(SamplesOf(*ybr)[1], 58, 2);
            EXPECT_NEAR(SamplesOf(*ybr)[2], 196, 2);
        }
    }
}

TEST_F(WrittenForPeers, TwelveBitLossyKeepsTheHounsfieldUnits) {
    const SmartPtr<CMessage> ct = ReadDataSetFile(SampleFile("CT_small.dcm"));
    const Bytes lossy = EncodeDataSet(*ct, {.write = {uid::JPEGExtended, short{100}}}).bytes;
    const SmartPtr<CMessage> decoded = DecodedBy({"dcmdjpeg"}, files_.Save(lossy));
    ASSERT_EQ(decoded->GetRescale(), ct->GetRescale());
    const auto before = ct->GetFrame(1)->Samples<std::int16_t>();
    const auto after = decoded->GetFrame(1)->Samples<std::uint16_t>();
    for (std::size_t at = 0; at < before.size(); ++at) {
        ASSERT_NEAR(after[at], before[at], 3) << at;
    }
}

/// For each file named, its ratios of lossy compression and their methods as pydicom reads them.
constexpr char LossyMarks[] = R"(
import sys, pydicom
for name in sys.argv[1:]:
    data_set = pydicom.dcmread(name)
    ratios = data_set.get('LossyImageCompressionRatio', [])
    methods = data_set.get('LossyImageCompressionMethod', [])
    print(len(ratios) if isinstance(ratios, pydicom.multival.MultiValue) else 1,
          '/'.join(methods) if isinstance(methods, pydicom.multival.MultiValue) else methods)
)";

TEST_F(WrittenForPeers, ALossyCopyNamesEachMethodBesideItsRatioInTermsThatDciodvfyKnows) {
    const SmartPtr<CMessage> ct = ReadDataSetFile(SampleFile("CT_small.dcm"));
    const SmartPtr<CMessage> once = files_.Read(Encoded(*ct, uid::JPEGExtended));
    const SmartPtr<CMessage> rgb = Flat("RGB", {240, 120, 20});
    // The validator's list of methods predates the last three.
    const struct {
        SmartPtr<CMessage> image;
        const char* syntax;
        const char* marks;
        bool validated = true;
    } cases[] = {
        {ct, uid::JPEGExtended, "1 ISO_10918_1"},
        {rgb, uid::JPEGBaseline, "1 ISO_10918_1"},
        {files_.Read(Encoded(*once, uid::ExplicitVRLittleEndian)), uid::JPEGExtended, "2 ISO_10918_1/ISO_10918_1"},
        {once, uid::JPEGLSLossy, "2 ISO_10918_1/ISO_14495_1"},
        {once, "1.2.840.10008.1.2.4.91", "2 ISO_10918_1/ISO_15444_1"},
        {once, "1.2.840.10008.1.2.4.101", "2 ISO_10918_1/ISO_13818_2"},
        {once, "1.2.840.10008.1.2.4.102", "2 ISO_10918_1/ISO_14496_10"},
        {once, "1.2.840.10008.1.2.4.93", "2 ISO_10918_1/ISO_15444_2", false},
        {once, "1.2.840.10008.1.2.4.107", "2 ISO_10918_1/ISO_23008_2", false},
        {once, "1.2.840.10008.1.2.4.203", "2 ISO_10918_1/ISO_15444_15", false},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& [image, syntax, marks, validated] : cases) {
        SCOPED_TRACE(syntax);
        const bool builtIn = syntax == std::string(uid::JPEGBaseline) || syntax == std::string(uid::JPEGExtended);
        // The plug-in's frames are no true code stream, which the validator does not look into.
        std::optional<ScopedPlugin> plugin;
        if (!builtIn) {
            plugin.emplace(std::string("Compress\\") + syntax, L"codec_plugin.dll", L"Shorten", L"Double");
        }
        const Variant quality = builtIn ? Variant() : Variant(short{64});
        files.push_back(files_.Save(EncodeDataSet(*image, {.write = {syntax, quality}}).bytes));
        if (validated) {
            std::istringstream report(RunPeer({"dciodvfy", files.back()}).output);
            for (std::string line; std::getline(report, line);) {
                EXPECT_EQ(line.find("Lossy Image Compression"), line.npos) << line;
            }
        }
    }
    const std::vector<std::string> marks = PeerLinesFor({"python3", "-c", LossyMarks}, files);
    ASSERT_EQ(marks.size(), std::size(cases));
    for (std::size_t index = 0; index < marks.size(); ++index) {
        EXPECT_EQ(marks[index], cases[index].marks) << cases[index].syntax;
    }
}

}  // namespace
}  // namespace halvane::test
