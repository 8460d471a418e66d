#include "pixel/transcoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "codec/bytes.h"
#include "data/stores.h"
#include "frame/uids.h"
#include "pixel/images.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

constexpr int FlatPixels = 64;

/// Signed 16-bit frames of one value each, which lossy JPEG keeps.
SmartPtr<CMessage> FlatFrames(const std::vector<std::int16_t>& values) {
    Bytes bytes;
    for (const std::int16_t& value : values) {
        for (int pixel = 0; pixel < FlatPixels; ++pixel) {
            bytes.insert(bytes.end(), BytesOf(value).begin(), BytesOf(value).end());
        }
    }
    SmartPtr<CMessage> image = WithPixels(Described({8, 8, 1, 16}, static_cast<int>(values.size())), bytes);
    image->AddUS(tag::BitsStored, 16);
    image->AddUS(tag::PixelRepresentation, 1);
    return image;
}

class Transcoder : public testing::Test {
protected:
    SmartPtr<CMessage> Rewritten(CMessage& image, const char* syntax, Variant quality = short{100}) {
        return files_.Read(EncodeDataSet(image, {.write = {syntax, quality}}).bytes);
    }

    Files files_;
};

TEST_F(Transcoder, TwelveBitsKeepTheMeaningOfEveryFramesValues) {
    const struct {
        std::vector<std::int16_t> values;
        const char* slope;
        double tolerance;
    } cases[] = {{{0, 4095}, "1", 0.5},         {{-1024, 2047}, "2", 0.5},     {{0, 3000, -3000}, "1", 1.5},
                 {{5, -32768, 32767}, "1", 17}, {{0, 30000}, "0.00000012", 8}, {{5000}, "1", 0.5}};
    for (const auto& [values, slope, tolerance] : cases) {
        SCOPED_TRACE(values.back());
        const SmartPtr<CMessage> image = FlatFrames(values);
        image->AddString(tag::RescaleSlope, slope);
        image->AddString(tag::RescaleIntercept, "-0.001");
        const SmartPtr<CMessage> copy = Rewritten(*image, uid::JPEGExtended);
        EXPECT_EQ(copy->GetBitsStored(), 12);
        EXPECT_FALSE(copy->IsSigned());
        const Rescale before = image->GetRescale();
        const Rescale after = copy->GetRescale();
        for (int frame = 1; frame <= std::ssize(values); ++frame) {
            const double meant = copy->GetFrame(frame)->Samples<std::uint16_t>()[0] * after.slope + after.intercept;
            EXPECT_NEAR((meant - before.intercept) / before.slope, values[frame - 1], tolerance);
        }
    }
}

TEST_F(Transcoder, WithoutARescaleTheWindowAndThePaddingMoveWithTheValues) {
    const SmartPtr<CMessage> image = FlatFrames({-2000, 100});
    image->AddString(tag::WindowCenter, "40\\50");
    image->AddString(tag::WindowWidth, "400\\500");
    image->AddUS(tag::PixelPaddingValue, static_cast<std::uint16_t>(-2000));
    const SmartPtr<CMessage> copy = Rewritten(*image, uid::JPEGExtended);
    EXPECT_EQ(copy->GetString(tag::WindowCenter), "2088.000000");
    EXPECT_EQ(copy->GetString(tag::WindowWidth), "400.000000");
    EXPECT_EQ(copy->GetUS(tag::PixelPaddingValue), 48);
    EXPECT_FALSE(copy->Has(tag::RescaleSlope));

    const SmartPtr<CMessage> bytes = WithPixels(Described({8, 8}), Bytes(FlatPixels, 0xFE));
    bytes->AddUS(tag::PixelRepresentation, 1);
    EXPECT_EQ(BytesIn(Rewritten(*bytes, uid::JPEGBaseline)->GetFrame(1)), Bytes(FlatPixels, 126));
}

TEST_F(Transcoder, ALossyCopyIsANewDerivedInstanceAndTheDataSetStaysAsItWas) {
    const SmartPtr<CMessage> image = FlatFrames({-5});
    image->AddString(tag::ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    image->AddString(tag::LossyImageCompressionRatio, "3.5");
    const Bytes before = Encoded(*image, uid::ExplicitVRLittleEndian);

    const SmartPtr<CMessage> copy = Rewritten(*image, uid::JPEGExtended);
    EXPECT_NE(copy->GetString(tag::SOPInstanceUID), "1.2.3");
    EXPECT_EQ(copy->Command()->GetString(tag::MediaStorageSOPInstanceUID), copy->GetString(tag::SOPInstanceUID));
    ASSERT_EQ(copy->GetSequenceItems(tag::SourceImageSequence).size(), 1U);
    EXPECT_EQ(copy->GetSequenceItem(tag::SourceImageSequence)->GetString(tag::ReferencedSOPInstanceUID), "1.2.3");
    EXPECT_EQ(copy->GetString(tag::ImageType), "DERIVED\\PRIMARY\\AXIAL");
    EXPECT_EQ(copy->GetString(tag::LossyImageCompression), "01");
    EXPECT_THAT(copy->GetString(tag::LossyImageCompressionRatio), testing::StartsWith("3.5\\0."));
    EXPECT_EQ(image->Command()->GetString(tag::MediaStorageSOPInstanceUID), "1.2.3");
    EXPECT_EQ(Encoded(*image, uid::ExplicitVRLittleEndian), before);

    const ScopedSetting keepUid("ChangeLossyUIDs", 0L, 1L);
    EXPECT_EQ(Rewritten(*image, uid::JPEGExtended)->GetString(tag::SOPInstanceUID), "1.2.3");
}

TEST_F(Transcoder, ALossyCopyIsMarkedWhateverItLacks) {
    const struct {
        const char* name;
        const char* imageType;
        bool classed;
        const char* instance;
        const char* derivedType;
    } cases[] = {
        {"no Image Type", nullptr, true, "1.2.3", "DERIVED\\SECONDARY"},
        {"an empty Image Type", "", true, "1.2.3", "DERIVED\\SECONDARY"},
        {"ORIGINAL alone", "ORIGINAL", true, "1.2.3", "DERIVED"},
        {"no class", nullptr, false, "1.2.3", "DERIVED\\SECONDARY"},
        {"neither class nor instance", nullptr, false, nullptr, "DERIVED\\SECONDARY"},
    };
    for (const auto& [name, imageType, classed, instance, derivedType] : cases) {
        SCOPED_TRACE(name);
        const SmartPtr<CMessage> image = WithPixels(Described({8, 8}), Bytes(FlatPixels, 0x40));
        if (imageType) {
            image->AddString(tag::ImageType, imageType);
        }
        if (!classed) {
            image->RemoveAttribute(tag::SOPClassUID);
        }
        if (!instance) {
            image->RemoveAttribute(tag::SOPInstanceUID);
        }
        const SmartPtr<CMessage> copy = Rewritten(*image, uid::JPEGBaseline);
        EXPECT_EQ(copy->GetString(tag::LossyImageCompression), "01");
        EXPECT_EQ(copy->GetAttribute(tag::LossyImageCompressionRatio)->GetVM(), 1);
        EXPECT_EQ(copy->GetString(tag::LossyImageCompressionMethod), "ISO_10918_1");
        EXPECT_EQ(copy->GetString(tag::DerivationDescription), "Lossy JPEG");
        EXPECT_EQ(copy->GetString(tag::ImageType), derivedType);
        // A reference names an instance by its class, so without one the copy stays the instance that it was.
        EXPECT_EQ(copy->GetSequenceItems(tag::SourceImageSequence).size(), classed ? 1U : 0U);
        if (!classed) {
            EXPECT_EQ(copy->GetString(tag::SOPInstanceUID), instance ? instance : "");
        }
    }
}

TEST_F(Transcoder, WhatCannotBeConvertedIsRefusedBeforeAnythingIsWritten) {
    const SmartPtr<CMessage> withLut = FlatFrames({-5});
    withLut->SetSingleItemSequence(tag::ModalityLUTSequence, Make<CMessage>());
    const struct {
        SmartPtr<CMessage> image;
        const char* syntax;
        Error error;
    } cases[] = {
        {FlatFrames({1}), uid::JPEGBaseline, Error::BaselineNeeds8Bits},
        {FlatFrames({1}), uid::JPEGLSLossless, Error::UnsupportedTransferSyntax},
        {withLut, uid::JPEGExtended, Error::CannotScaleModalityLut},
        {WithPixels(Described({8, 1, 1, 1}), {0x55}), uid::RLELossless, Error::UnsupportedConversion},
        {WithPixels(Described({8, 8}), {1, 2}), uid::JPEGLossless, Error::ShortPixelData},
    };
    for (const auto& each : cases) {
        CAssociationVector store;
        EXPECT_EQ(ErrorOf([&] { WriteStoredMessage(store, *each.image, {.write = {each.syntax}}); }), each.error);
        EXPECT_EQ(store.BytesWritten(), 0U);
    }
}

TEST_F(Transcoder, LabelsSayWhatTheWrittenSamplesAre) {
    const SmartPtr<CMessage> bgr = WithPixels(Described({2, 1, 3, 8, true}, 1, "BGR"), {1, 2, 3, 4, 5, 6});
    const SmartPtr<CMessage> rgb = Rewritten(*bgr, uid::ImplicitVRLittleEndian);
    EXPECT_EQ(rgb->GetPhotometric(), "RGB");
    EXPECT_EQ(BytesIn(rgb->GetFrame(1)), (Bytes{5, 3, 1, 6, 4, 2}));

    const SmartPtr<CMessage> jpeg = ReadDataSetFile(SampleFile("SC_rgb_dcmtk_+eb+cy+np.dcm"));
    jpeg->AddString(tag::ExtendedOffsetTable, std::string(8, '\0'));
    for (const char* syntax : {uid::ExplicitVRLittleEndian, uid::RLELossless}) {
        const SmartPtr<CMessage> copy = Rewritten(*jpeg, syntax);
        EXPECT_EQ(copy->GetPhotometric(), "YBR_FULL");
        EXPECT_EQ(BytesIn(copy->GetFrame(1)), BytesIn(jpeg->GetFrame(1)));
        EXPECT_FALSE(copy->Has(tag::ExtendedOffsetTable));
    }

    const ScopedSetting forceRgb("ForceRGB", 1L, 0L);
    const SmartPtr<CMessage> forced = ReadDataSetFile(SampleFile("SC_rgb_dcmtk_+eb+cy+s2.dcm"));
    forced->GetFrame(1);
    EXPECT_EQ(Rewritten(*forced, uid::JPEGBaseline)->GetPhotometric(), "YBR_FULL_422");
}

/// Like a socket, it cannot go back.
class ForwardStore final : public CAssociationStore {
public:
    Bytes written;

private:
    void FlushBuffer(std::span<const std::uint8_t> bytes) override {
        written.insert(written.end(), bytes.begin(), bytes.end());
    }
};

TEST_F(Transcoder, EveryKindOfStreamGetsTheOffsetTableUnlessItIsToBeOmitted) {
    const SmartPtr<CMessage> image = FlatFrames({1, 2, 3});
    const StoreOptions rle{.write = {uid::RLELossless}};
    const Bytes patched = Encoded(*image, uid::RLELossless);
    ForwardStore store;
    WriteStoredMessage(store, *image, rle);
    EXPECT_EQ(store.written, patched);
    EXPECT_EQ(CountDataSet(*image, rle), patched.size());
    EXPECT_EQ(Encoded(*files_.Read(patched), uid::RLELossless), patched);

    const ScopedSetting omit("OmitBOT", 1L, 0L);
    EXPECT_EQ(Encoded(*image, uid::RLELossless).size(), patched.size() - 12);
    const std::filesystem::path file = files_.NewName();
    WriteDataSetFile(*image, file, rle);
    EXPECT_EQ(std::filesystem::file_size(file), patched.size());
}

struct NamedPlugin : ScopedPlugin {
    NamedPlugin(const std::string& key, const wchar_t* entry, const wchar_t* prepare = L"")
        : ScopedPlugin(key, L"codec_plugin.dll", entry, prepare) {}
};

TEST_F(Transcoder, EachRatioOfALossyCopyHasItsMethodBesideIt) {
    constexpr char PrivateSyntax[] = "1.2.826.0.1.3680043.10.543.1";
    const struct {
        const char* ratio;
        const char* method;
        const char* syntax;
        bool plugin;
        int ratios;
        const char* methods;
        const char* held = uid::ExplicitVRLittleEndian;
    } cases[] = {
        {"", "", uid::JPEGBaseline, false, 1, "ISO_10918_1"},
        {"", "", uid::JPEGExtended, false, 1, "ISO_10918_1"},
        {"3.5", "ISO_14495_1", uid::JPEGExtended, false, 2, "ISO_14495_1\\ISO_10918_1"},
        {"", "", uid::JPEGLSLossy, true, 1, "ISO_14495_1"},
        {"", "", "1.2.840.10008.1.2.4.91", true, 1, "ISO_15444_1"},
        // Where an earlier ratio has no method, or a method is not known, no method could stand beside its ratio.
        {"3.5", "", uid::JPEGExtended, false, 2, ""},
        {"3.5\\2", "ISO_10918_1", uid::JPEGExtended, false, 3, "ISO_10918_1"},
        {"", "", PrivateSyntax, true, 1, ""},
        {"2", "ISO_10918_1", PrivateSyntax, true, 2, "ISO_10918_1"},
        // Pixels held in lossy JPEG went through it last, so a last ratio without a method is its; lossless JPEG says
        // nothing of what came before it.
        {"3.5", "", uid::JPEGBaseline, false, 2, "ISO_10918_1\\ISO_10918_1", uid::JPEGExtended},
        {"3.5\\2", "ISO_10918_1", uid::JPEGBaseline, false, 3, "ISO_10918_1\\ISO_10918_1\\ISO_10918_1",
         uid::JPEGExtended},
        {"3.5", "", uid::JPEGExtended, false, 2, "", uid::JPEGLossless},
    };
    for (const auto& [ratio, method, syntax, plugin, ratios, methods, held] : cases) {
        SCOPED_TRACE(std::string(syntax) + " after " + ratio + " " + method + " held as " + held);
        const SmartPtr<CMessage> image =
            files_.Read(Encoded(*WithPixels(Described({4, 1}, 2), {1, 2, 3, 4, 5, 6, 200, 8}), held));
        for (const auto& [tag, value] :
             {std::pair{tag::LossyImageCompressionRatio, ratio}, {tag::LossyImageCompressionMethod, method}}) {
            if (*value) {
                image->AddString(tag, value);
            } else {
                image->RemoveAttribute(tag);
            }
        }
        const std::optional<NamedPlugin> compress =
            plugin
                ? std::optional<NamedPlugin>(std::in_place, std::string("Compress\\") + syntax, L"Shorten", L"Double")
                : std::nullopt;
        const SmartPtr<CMessage> copy = Rewritten(*image, syntax, short{4});
        EXPECT_EQ(copy->GetAttribute(tag::LossyImageCompressionRatio)->GetVM(), ratios);
        EXPECT_EQ(copy->GetString(tag::LossyImageCompressionMethod), methods);
    }
}

TEST_F(Transcoder, PluginsCompressAndTranscodeAndAreUnloaded) {
    const NamedPlugin compress(std::string("Compress\\") + uid::JPEGLSLossy, L"Shorten", L"Double");
    const SmartPtr<CMessage> image = WithPixels(Described({4, 1}, 2), {1, 2, 3, 4, 5, 6, 200, 8});
    const SmartPtr<CMessage> copy = Rewritten(*image, uid::JPEGLSLossy, short{3});
    EXPECT_EQ(copy->GetString(tag::DerivationDescription), "1.2.840.10008.1.2 MONOCHROME2 quality=3 raw=0 first=1");
    EXPECT_EQ(BytesIn(copy->GetPixelData()->GetCompressedFrame(*copy, 2)), (Bytes{10, 12, 255, 0}));
    EXPECT_EQ(ErrorOf([&] { Rewritten(*image, uid::JPEGLSLossy, short{7}); }), Error::BadPixelData);

    const NamedPlugin transcode(std::string("Transcode\\") + uid::JPEGLSLossy + "TO" + uid::JPEGLSLossless, L"Reverse");
    const SmartPtr<CMessage> again = Rewritten(*copy, uid::JPEGLSLossless);
    EXPECT_EQ(BytesIn(again->GetPixelData()->GetCompressedFrame(*again, 2)), (Bytes{0, 255, 12, 10}));
    EXPECT_EQ(GetModuleHandleW(L"codec_plugin.dll"), nullptr);
}

}  // namespace
}  // namespace halvane::test
