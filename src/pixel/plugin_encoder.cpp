#include <array>
#include <cmath>
#include <cstring>

#include "data/dicom_attributes.h"
#include "frame/error.h"
#include "halvane_plugin.h"
#include "pixel/frame_encoder.h"
#include "pixel/pixel_data.h"
#include "pixel/plugin.h"

namespace halvane {
namespace {

template <std::size_t Size>
std::string TextIn(const std::array<char, Size>& buffer) {
    return {buffer.data(), strnlen(buffer.data(), Size)};
}

class PluginEncoder final : public FrameEncoder {
public:
    /// With a `storedSyntax` the entry is a TranscodeFunc, and otherwise a CompressFunc.
    PluginEncoder(Plugin plugin, std::string storedSyntax, std::string syntax, Variant quality)
        : plugin_(std::move(plugin)),
          storedSyntax_(std::move(storedSyntax)),
          syntax_(std::move(syntax)),
          quality_(std::move(quality)) {}

    bool TakesCompressedFrames() const override { return !storedSyntax_.empty(); }

    Preparation Prepare(CMessage& copy, CMessage& source) override {
        const auto prepare = plugin_.Prepare<PrepareFunc>();
        if (!prepare) {
            return {};
        }
        const SmartPtr<CPixelData> pixels = source.GetPixelData();
        const bool raw = TakesCompressedFrames();
        const CPixelBufferPtr first = raw ? pixels->GetCompressedFrame(source, 1) : pixels->PeekFrame(source, 1);
        const CDispPtr<DicomAttributes> attributes = Make<DicomAttributes>(&copy);
        std::array<char, HalvanePhotometricSize> photometric{};
        std::array<char, HalvaneDerivationSize> derivation{};
        float offset = 0;
        float scale = 1;
        CallPlugin(prepare, pixels->StoredSyntax().c_str(), syntax_.c_str(), copy.GetPhotometric().c_str(),
                   attributes.Get(), Quality(), photometric.data(), derivation.data(), &offset, &scale, raw,
                   first->Bytes().data());
        if (!std::isfinite(offset) || !std::isnormal(scale)) {
            ThrowDicomError(Error::UnsupportedConversion);
        }
        const ValueScaling scaling{.scale = scale, .offset = offset};
        return {TextIn(photometric), TextIn(derivation), scaling.IsIdentity() ? std::nullopt : std::optional(scaling)};
    }

    void Encode(std::span<const std::uint8_t> frame, CMessage& copy, std::vector<std::uint8_t>& output) override {
        const std::uint64_t capacity = copy.GetFrameLayout().FrameSize() * 3 / 2;
        if (capacity > INT32_MAX) {
            ThrowDicomError(Error::MemoryLimitExceeded);
        }
        output.assign(static_cast<std::size_t>(capacity), 0);
        const int length = CallEntry(frame, copy, output);
        if (length <= 0 || length > std::ssize(output)) {
            ThrowDicomError(Error::BadPixelData);
        }
        output.resize(length);
        if (length % 2 == 1) {
            output.push_back(0);
        }
    }

private:
    /// It stays ours.
    VARIANT Quality() const { return quality_; }

    int CallEntry(std::span<const std::uint8_t> frame, CMessage& copy, std::span<std::uint8_t> output) const {
        const FrameLayout layout = copy.GetFrameLayout();
        const std::string photometric = copy.GetPhotometric();
        const CDispPtr<DicomAttributes> attributes = Make<DicomAttributes>(&copy);
        if (TakesCompressedFrames()) {
            return CallPlugin(plugin_.Entry<TranscodeFunc>(), frame.data(), output.data(),
                              static_cast<DWORD>(frame.size()), layout.columns, layout.rows, layout.samples,
                              layout.planar, layout.bitsAllocated, storedSyntax_.c_str(), syntax_.c_str(),
                              photometric.c_str(), copy.IsSigned(), attributes.Get(), Quality());
        }
        return CallPlugin(plugin_.Entry<CompressFunc>(), frame.data(), output.data(), static_cast<DWORD>(output.size()),
                          layout.columns, layout.rows, layout.samples, layout.planar, layout.bitsAllocated,
                          syntax_.c_str(), photometric.c_str(), copy.IsSigned(), attributes.Get(), Quality());
    }

    Plugin plugin_;
    std::string storedSyntax_;
    std::string syntax_;
    Variant quality_;
};

}  // namespace

std::unique_ptr<FrameEncoder> FindCompressPlugin(const std::string& syntax, const Variant& quality) {
    Plugin plugin = LoadPlugin("Compress", syntax);
    return plugin ? std::make_unique<PluginEncoder>(std::move(plugin), "", syntax, quality) : nullptr;
}

std::unique_ptr<FrameEncoder> FindTranscodePlugin(const std::string& sourceSyntax, const std::string& targetSyntax,
                                                  const Variant& quality) {
    Plugin plugin = LoadPlugin("Transcode", sourceSyntax + "TO" + targetSyntax);
    return plugin ? std::make_unique<PluginEncoder>(std::move(plugin), sourceSyntax, targetSyntax, quality) : nullptr;
}

}  // namespace halvane
