/*
 * Keeps compressed pixel data as a list of fragments, beside a list that names the first fragment
 * of each frame. That second list is worked out once, at construction, and both frame access and
 * the offset table go by it. A frame is given out compressed by joining its fragments, or decoded
 * through DecompressFrame, which is handed this object as its source. Writing leaves the division
 * into fragments alone and works out the offsets anew.
 */
#include "pixel/fragment_pixel_data.h"

#include "codec/bytes.h"
#include "data/message.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/decompress.h"
#include "pixel/frame_starts.h"

namespace halvane {
namespace {

// A lone fragment comes back as the same buffer and not as a copy, so the caller may be holding
// the stored value itself.
CPixelBufferPtr Join(std::span<const CPixelBufferPtr> fragments) {
    if (fragments.size() == 1) {
        return fragments.front();
    }
    std::uint64_t size = 0;
    for (const CPixelBufferPtr& fragment : fragments) {
        size += fragment->Size();
    }
    CPixelBufferPtr joined = CPixelBuffer::Allocate(size);
    std::span<std::uint8_t> rest = joined->WritableBytes();
    for (const CPixelBufferPtr& fragment : fragments) {
        rest = CopyBytes(fragment->Bytes(), rest);
    }
    return joined;
}

class FragmentPixelData final : public CPixelData {
public:
    // The starts are declared before the fragments and so are initialised first, while `value`
    // still has its fragments. In the other order the search would see a list that has been moved
    // from.
    FragmentPixelData(EncapsulatedValue value, std::string syntax, int frames)
        : CPixelData(std::move(syntax)),
          starts_(FindFrameStarts(value, StoredSyntax(), frames)),
          fragments_(std::move(value.fragments)) {}

    CPixelBufferPtr GetCompressedFrame(CMessage& owner, int frame) override {
        RequireFrame(owner, frame);
        const auto number = static_cast<std::size_t>(frame);
        if (number > starts_.size()) {
            ThrowDicomError(starts_.empty() ? Error::BadPixelData : Error::ShortPixelData);
        }
        // The last frame runs to the end of the list. With starts 0, 2 and 3 and five fragments,
        // frame 2 is fragment 2 alone and frame 3 is fragments 3 and 4.
        const std::size_t end = number < starts_.size() ? starts_[number] : fragments_.size();
        return Join(std::span(fragments_).first(end).subspan(starts_[number - 1]));
    }

    void WriteItems(CAssociationBase& stream, CMessage& owner) override {
        WriteOffsetTable(stream, FrameOffsets(owner));
        for (const CPixelBufferPtr& fragment : fragments_) {
            WriteItem(stream, fragment->Bytes());
        }
    }

private:
    CPixelBufferPtr ProduceFrame(CMessage& owner, int frame) override {
        if (StoredSyntax() == uid::MPEG2MainProfile) {
            ThrowDicomError(Error::NoDataToFind);
        }
        return DecompressFrame(*this, owner, frame);
    }

    /// None where the table would be wrong, or has to be empty beside an Extended Offset Table (PS3.3 C.7.6.3).
    std::vector<std::uint32_t> FrameOffsets(const CMessage& owner) const {
        if (std::ssize(starts_) < owner.GetNumberOfFrames() || owner.Has(tag::ExtendedOffsetTable)) {
            return {};
        }
        std::vector<std::uint32_t> offsets;
        std::uint64_t offset = 0;
        std::size_t index = 0;
        // Offsets count from the first item and include headers and padding: frames of one
        // fragment each, 5 and 10 bytes long, start at 0 and 8 + 5 + 1 = 14.
        for (const std::size_t start : starts_) {
            for (; index < start; ++index) {
                offset += ItemSize(fragments_[index]->Size());
            }
            if (offset > UINT32_MAX) {
                return {};
            }
            offsets.push_back(static_cast<std::uint32_t>(offset));
        }
        return offsets;
    }

    FrameStarts starts_;
    std::vector<CPixelBufferPtr> fragments_;
};

}  // namespace

SmartPtr<CPixelData> MakeFragmentPixelData(EncapsulatedValue value, std::string syntax, int frames) {
    return Make<FragmentPixelData>(std::move(value), std::move(syntax), frames);
}

// With a frame count of 1 the fragment becomes that frame whatever it holds, as its contents are
// not searched.
SmartPtr<CPixelData> MakePixelDataFromFragment(CPixelBufferPtr fragment, std::string syntax) {
    return MakeFragmentPixelData({.fragments = {std::move(fragment)}}, std::move(syntax), 1);
}

}  // namespace halvane
