#pragma once

#include <map>
#include <string>

#include "codec/frame_layout.h"
#include "data/vr.h"
#include "pixel/pixel_buffer.h"

namespace halvane {

class CAssociationBase;
class CMessage;
class NativeWriter;

struct PixelValueHeader {
    VR vr;
    /// UndefinedLength for encapsulated data.
    std::uint32_t length;
};

/// The value of Pixel Data, wherever its bytes are: subclasses hold native bytes in memory or in a mapped file, or
/// compressed fragments. Geometry is read at each use from `owner`, the message that holds the element, whose lock also
/// guards this object. Frames count from 1.
class CPixelData : public CReferenceCount {
public:
    /// The transfer syntax of the bytes held; empty counts as native.
    const std::string& StoredSyntax() const { return storedSyntax_; }
    bool IsCompressed() const;

    /// What the owner called the colour model before a decoder renamed it "RGB"; empty when none has.
    const std::string& CodedPhotometric() const { return codedPhotometric_; }
    void SetCodedPhotometric(std::string photometric) { codedPhotometric_ = std::move(photometric); }

    /// A native frame of exactly `owner.GetFrameLayout().FrameSize()` bytes, aligned for its samples, with 4:2:2 data
    /// at full resolution and a byte for each 1-bit sample. It stays cached until it is released.
    CPixelBufferPtr GetFrame(CMessage& owner, int frame);
    /// The same without adding to the cache, for one who goes through all the frames.
    CPixelBufferPtr PeekFrame(CMessage& owner, int frame);

    /// A frame's fragments, joined. Raises Error::NoDataToFind for native data.
    virtual CPixelBufferPtr GetCompressedFrame(CMessage& owner, int frame);

    /// The block in memory in which the frames lie one after another; null when they are held in any other way.
    virtual CPixelBufferPtr WritableValue() { return nullptr; }

    void ReleaseFrame(CMessage& owner, int frame);
    void ReleaseFrames(CMessage& owner);

    /// Raises unless the bytes held are enough for every frame that the owner describes, so that nothing is written
    /// from which its own frames could not be had. Compressed frames are known only when they are decoded.
    virtual void RequireFrames(const CMessage&) const {}

    // The two forms of the value in a stream, for pixel_stream.h, which holds the owner's lock.

    /// Unless a subclass knows better, the native value is the frames one after another.
    virtual PixelValueHeader NativeHeader(const CMessage& owner) const;
    virtual void WriteNative(NativeWriter& writer, CMessage& owner);
    /// The offset table and the fragments in the stored syntax (see encapsulation.h), without the delimiter.
    virtual void WriteItems(CAssociationBase& stream, CMessage& owner);

protected:
    explicit CPixelData(std::string storedSyntax) : storedSyntax_(std::move(storedSyntax)) {}

    /// Called under the owner's lock, for a frame number that is in range.
    virtual CPixelBufferPtr ProduceFrame(CMessage& owner, int frame) = 0;

    static void RequireFrame(const CMessage& owner, int frame);

private:
    std::string storedSyntax_;
    std::string codedPhotometric_;
    /// The layout of the frames in the cache.
    FrameLayout layout_;
    std::map<int, CPixelBufferPtr> frames_;
};

/// Native pixel data that are the buffer's bytes.
SmartPtr<CPixelData> MakePixelDataFromBuffer(CPixelBufferPtr buffer);

/// Native frames that stay in a file, the first at `offset`. A `stride` of 0 is the size of a frame.
SmartPtr<CPixelData> MakePixelDataFromFile(const std::wstring& fileName, std::uint64_t offset, std::uint32_t stride);

/// One compressed frame, such as a whole JPEG file.
SmartPtr<CPixelData> MakePixelDataFromFragment(CPixelBufferPtr fragment, std::string syntax);

bool IsNativeTransferSyntax(std::string_view syntax);
bool CanWriteWithoutConversion(std::string_view storedSyntax, std::string_view targetSyntax);

}  // namespace halvane
