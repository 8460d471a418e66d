#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/message.h"
#include "pixel/value_scaling.h"
#include "platform/variant.h"

namespace halvane {

/// What an encoder asks for before it is given frames.
struct Preparation {
    /// "RGB" or "MONO..." for frames rendered in that model; empty for the stored one.
    std::string photometric;
    /// The Derivation Description of a lossy conversion; empty for a lossless one.
    std::string derivation;
    std::optional<ValueScaling> scaling;
};

/// Compresses the frames of one data set, with a built-in codec or with a plug-in that stays loaded meanwhile.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;

    /// Whether it is given the stored fragments in place of native frames.
    virtual bool TakesCompressedFrames() const { return false; }
    /// May change the attributes of `copy`, which has no pixels yet.
    virtual Preparation Prepare(CMessage& copy, CMessage& source) = 0;
    /// Replaces the contents of `output` with an even number of bytes, at least two.
    virtual void Encode(std::span<const std::uint8_t> frame, CMessage& copy, std::vector<std::uint8_t>& output) = 0;
};

/// The quality of lossy JPEG: the host's, or else that of the settings.
int JpegQuality(const Variant& given);

/// The plug-in for the syntax, or else the built-in encoder. Raises Error::UnsupportedTransferSyntax without either.
std::unique_ptr<FrameEncoder> MakeFrameEncoder(const std::string& syntax, const Variant& quality);

// Each is null unless the settings name a plug-in that can be loaded.
std::unique_ptr<FrameEncoder> FindCompressPlugin(const std::string& syntax, const Variant& quality);
std::unique_ptr<FrameEncoder> FindTranscodePlugin(const std::string& sourceSyntax, const std::string& targetSyntax,
                                                  const Variant& quality);

}  // namespace halvane
