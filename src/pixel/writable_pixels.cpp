#include "pixel/writable_pixels.h"

#include "codec/bytes.h"
#include "data/stores.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/native_value.h"
#include "pixel/pixel_data.h"
#include "pixel/transcoder.h"

namespace halvane {
namespace {

SmartPtr<CPixelData> RequirePixels(const CMessage& message) {
    SmartPtr<CPixelData> pixels = message.GetPixelData();
    if (!pixels) {
        ThrowDicomError(Error::NoPixelData);
    }
    return pixels;
}

CPixelBufferPtr JoinFrames(CPixelData& pixels, CMessage& owner) {
    // The last frame comes first, so that no memory is taken on the word of Number of Frames alone.
    const int count = owner.GetNumberOfFrames();
    const CPixelBufferPtr last = pixels.PeekFrame(owner, count);
    CPixelBufferPtr joined = CPixelBuffer::AllocateZeroed(NativeLength(SizeOfFrames(last->Size(), count)));
    std::span<std::uint8_t> rest = joined->WritableBytes();
    for (int done = 0; done < count; ++done) {
        const CPixelBufferPtr frame = done + 1 == count ? last : pixels.PeekFrame(owner, done + 1);
        if (frame->Size() != last->Size()) {
            ThrowDicomError(Error::BadPixelData);
        }
        rest = CopyBytes(frame->Bytes(), rest);
    }
    return joined;
}

/// For packed bits, and for bytes that no attributes describe, of which frames would not be the value.
CPixelBufferPtr CopyValue(CPixelData& pixels, CMessage& owner) {
    CPixelBufferPtr value = CPixelBuffer::Allocate(pixels.NativeHeader(owner).length);
    CAssociationBlock block(value->WritableBytes());
    NativeWriter writer(block, 1);
    pixels.WriteNative(writer, owner);
    writer.Finish();
    block.Flush();
    return value;
}

CPixelBufferPtr MoveIntoMemory(CPixelData& pixels, CMessage& owner) {
    const FrameLayout layout = owner.GetFrameLayout();
    const bool hasWholeFrames = layout.FrameSize() != 0 && layout.bitsAllocated % 8 == 0;
    CPixelBufferPtr value = hasWholeFrames ? JoinFrames(pixels, owner) : CopyValue(pixels, owner);
    if (pixels.IsCompressed()) {
        DescribeDecodedFrames(owner);
    }
    owner.SetPixelData(MakePixelDataFromBuffer(value));
    return value;
}

}  // namespace

CPixelBufferPtr DecompressAll(CMessage& message) {
    const std::scoped_lock lock(message.Lock());
    CPixelBufferPtr value = MoveIntoMemory(*RequirePixels(message), message);
    message.SetTransferSyntax(uid::ImplicitVRLittleEndian);
    return value;
}

CPixelBufferPtr GetWritablePixels(CMessage& message) {
    const std::scoped_lock lock(message.Lock());
    const SmartPtr<CPixelData> pixels = RequirePixels(message);
    message.NoteChanged();
    if (pixels->IsCompressed()) {
        return DecompressAll(message);
    }
    const CPixelBufferPtr held = pixels->WritableValue();
    return held ? held : MoveIntoMemory(*pixels, message);
}

}  // namespace halvane
