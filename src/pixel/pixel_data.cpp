/*
 * Hands out native frames and writes them as a value, whichever way a subclass stores them.
 * PeekFrame checks the number and the geometry, looks in the cache and otherwise calls
 * ProduceFrame; GetFrame adds the result to the cache. NativeHeader and WriteNative must agree on
 * the size, since the header's length is settled before the frames are written.
 */
#include "pixel/pixel_data.h"

#include "data/message.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/chroma_422.h"
#include "pixel/native_value.h"

namespace halvane {

bool CPixelData::IsCompressed() const {
    return !IsNativeTransferSyntax(storedSyntax_);
}

void CPixelData::RequireFrame(const CMessage& owner, int frame) {
    if (frame < 1 || frame > owner.GetNumberOfFrames()) {
        ThrowDicomError(Error::FrameOutOfRange);
    }
}

CPixelBufferPtr CPixelData::GetFrame(CMessage& owner, int frame) {
    // PeekFrame takes the same lock again, so it has to be one that a thread may take twice.
    const std::scoped_lock lock(owner.Lock());
    CPixelBufferPtr pixels = PeekFrame(owner, frame);
    frames_[frame] = pixels;
    return pixels;
}

CPixelBufferPtr CPixelData::PeekFrame(CMessage& owner, int frame) {
    const std::scoped_lock lock(owner.Lock());
    RequireFrame(owner, frame);
    const FrameLayout layout = owner.GetFrameLayout();
    if (layout.FrameSize() == 0 && layout.PixelCount() != 0) {  // pixels without Bits Allocated or samples
        ThrowDicomError(Error::BadPixelData);
    }
    // Cached frames fit only the layout they were made for, so a change in the owner's geometry
    // drops them all.
    if (layout != layout_) {
        frames_.clear();
        layout_ = layout;
    }
    if (const auto cached = frames_.find(frame); cached != frames_.end()) {
        return cached->second;
    }
    CPixelBufferPtr pixels = ProduceFrame(owner, frame);
    if (pixels->Size() != owner.GetFrameLayout().FrameSize()) {  // a plug-in can change the geometry
        ThrowDicomError(Error::BadPixelData);
    }
    return pixels;
}

CPixelBufferPtr CPixelData::GetCompressedFrame(CMessage&, int) {
    ThrowDicomError(Error::NoDataToFind);
}

void CPixelData::ReleaseFrame(CMessage& owner, int frame) {
    const std::scoped_lock lock(owner.Lock());
    frames_.erase(frame);
}

void CPixelData::ReleaseFrames(CMessage& owner) {
    const std::scoped_lock lock(owner.Lock());
    frames_.clear();
}

PixelValueHeader CPixelData::NativeHeader(const CMessage& owner) const {
    const FrameLayout layout = owner.GetFrameLayout();
    if (layout.FrameSize() == 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    if (layout.bitsAllocated == 1) {  // frames have a byte for each sample, the native value a bit
        ThrowDicomError(Error::UnsupportedConversion);
    }
    const std::uint64_t frameSize = IsWrittenAs422(owner) ? FrameSize422(layout) : layout.FrameSize();
    // Three frames of 9 bytes make 27, and the header says 28. A product too large for 64 bits
    // arrives as the largest number and is refused.
    return {NativeVR(owner), NativeLength(SizeOfFrames(frameSize, owner.GetNumberOfFrames()))};
}

void CPixelData::WriteNative(NativeWriter& writer, CMessage& owner) {
    const FrameLayout layout = owner.GetFrameLayout();
    const bool subsample = IsWrittenAs422(owner);
    const int frames = owner.GetNumberOfFrames();
    for (int done = 0; done < frames; ++done) {
        const CPixelBufferPtr pixels = PeekFrame(owner, done + 1);
        // The layout is the one from before the loop: should producing a frame change it, the
        // frames would no longer fill the header's length.
        if (pixels->Size() != layout.FrameSize()) {
            ThrowDicomError(Error::BadPixelData);
        }
        writer.Write((subsample ? Subsample422(*pixels, layout) : pixels)->Bytes());
        // PeekFrame caches nothing, so this drops what an earlier GetFrame left; a single frame
        // stays cached.
        if (frames > 1) {
            ReleaseFrame(owner, done + 1);
        }
    }
}

void CPixelData::WriteItems(CAssociationBase&, CMessage&) {
    ThrowDicomError(Error::IncompatibleStorageSyntaxes);
}

bool IsNativeTransferSyntax(std::string_view syntax) {
    return syntax.empty() || syntax == uid::ImplicitVRLittleEndian || syntax == uid::ExplicitVRLittleEndian ||
           syntax == uid::ExplicitVRBigEndian;
}

bool CanWriteWithoutConversion(std::string_view storedSyntax, std::string_view targetSyntax) {
    // Native values are swapped as they are written, so any native syntax can become any other. A
    // JPEG Extended decoder also reads Baseline data, but not the reverse.
    return EqualsIgnoreCase(storedSyntax, targetSyntax) ||
           (IsNativeTransferSyntax(storedSyntax) && IsNativeTransferSyntax(targetSyntax)) ||
           (storedSyntax == uid::JPEGBaseline && targetSyntax == uid::JPEGExtended);
}

}  // namespace halvane
