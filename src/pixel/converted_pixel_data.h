#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "pixel/frame_encoder.h"
#include "pixel/frame_renderer.h"
#include "pixel/pixel_data.h"

namespace halvane {

/// What is done to each frame besides interleaving its samples.
struct FrameChanges {
    /// From blue, green, red to red, green, blue.
    bool reverseSamples = false;
    /// Empty to keep the colour model.
    FrameRenderer render = nullptr;
    std::optional<ValueMap> values = std::nullopt;
};

/// Stands for another message's pixels in a copy that is being written, and holds one frame at a time.
class ConvertedPixelData final : public CPixelData {
public:
    /// `encoder` is null for a native syntax. `isLossy` is what its preparation said of it.
    ConvertedPixelData(CMessage& source, std::string syntax, FrameChanges changes,
                       std::unique_ptr<FrameEncoder> encoder, bool isLossy);

    bool IsLossy() const { return isLossy_; }

    /// Returns the length of the fragment, which is kept for WriteItems.
    std::size_t EncodeFirstFrame(CMessage& owner);

    void WriteItems(CAssociationBase& stream, CMessage& owner) override;

private:
    using Fragment = std::vector<std::uint8_t>;

    CPixelBufferPtr ProduceFrame(CMessage& owner, int frame) override;
    void Encode(CMessage& owner, int frame, Fragment& fragment);
    void RequireSourceFrame(int frame);

    /// Calls `take` with each frame's fragment, and returns where their items begin.
    template <class Take>
    std::vector<std::uint64_t> EncodeFrames(CMessage& owner, Take take);

    SmartPtr<CMessage> source_;
    SmartPtr<CPixelData> sourcePixels_;
    FrameChanges changes_;
    std::unique_ptr<FrameEncoder> encoder_;
    bool isLossy_;
    Fragment first_;
};

}  // namespace halvane
