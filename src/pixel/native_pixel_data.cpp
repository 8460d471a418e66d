/*
 * Serves uncompressed pixel data from memory or from a mapped file. The base class works out where
 * a frame lies, and the two derived ones supply a window of bytes. Size and form are fixed at
 * construction, but the frame layout is asked of the owner at each call, so results follow its
 * attributes. A frame's range is checked against the size before its window is taken, and the
 * bytes are then expanded, unpacked or aligned. The header and the writer share one test for
 * sending the held bytes unchanged, which keeps the announced length and the output in step.
 */
#include "pixel/native_pixel_data.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "data/sources.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/chroma_422.h"
#include "pixel/native_value.h"
#include "platform/mapped_file.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

/// Large enough to make a mapping's cost vanish, and small enough for a 32-bit address space.
constexpr std::uint64_t WriteWindowSize = 32 << 20;

// A window can begin at any address, so two-byte samples may start at an odd one, and only then is
// the frame copied. A width of 0 is no power of two, which keeps it from reaching the division.
CPixelBufferPtr Aligned(CPixelBufferPtr frame, const FrameLayout& layout) {
    const auto width = static_cast<unsigned>(layout.BytesPerSample());
    const auto address = reinterpret_cast<std::uintptr_t>(frame->Bytes().data());
    return std::has_single_bit(width) && address % width != 0 ? CPixelBuffer::CopyOf(frame->Bytes()) : std::move(frame);
}

/// Where a frame's bytes lie in the value.
struct ByteRange {
    std::uint64_t offset;
    std::uint64_t size;

    /// The largest number when that is too large.
    std::uint64_t End() const { return size > UINT64_MAX - offset ? UINT64_MAX : offset + size; }
};

class NativePixelData : public CPixelData {
public:
    void RequireFrames(const CMessage& owner) const override {
        if (owner.GetFrameLayout().FrameSize() == 0) {
            return;  // nothing describes frames, so the value is all there is
        }
        // Later frames lie further on, so if the last one fits, all do.
        const std::uint64_t end = StoredRange(owner, owner.GetNumberOfFrames()).End();
        if (end > size_) {
            NativeLength(end);  // frames of 4 GB could never be one native value, held in full or not
            ThrowDicomError(Error::ShortPixelData);
        }
    }

    PixelValueHeader NativeHeader(const CMessage& owner) const override {
        // Pairs held as written are not marked as subsampled, so the check would count them as
        // full frames and find them short: 4 by 2 pixels of three 8-bit samples take 24 bytes in
        // full, but 16 as pairs.
        if (!HoldsPairsAsWritten(owner)) {
            RequireFrames(owner);
        }
        if (!IsWrittenAsHeld(owner)) {
            return CPixelData::NativeHeader(owner);
        }
        // Without Bits Allocated there is nothing to choose a VR by, so a value that came as OW
        // stays OW.
        const bool staysWords = form_.vr == VR::OW && !owner.Has(tag::BitsAllocated);
        return {staysWords ? VR::OW : NativeVR(owner), NativeLength(size_)};
    }

    void WriteNative(NativeWriter& writer, CMessage& owner) override {
        if (!IsWrittenAsHeld(owner)) {
            CPixelData::WriteNative(writer, owner);
            return;
        }
        // Each window is let go before the next is taken, so a large mapped value is never held
        // whole. 70 MB go out as 32, 32 and 6, and an empty value writes nothing.
        for (std::uint64_t offset = 0; offset < size_; offset += WriteWindowSize) {
            writer.Write(Window(offset, std::min(WriteWindowSize, size_ - offset))->Bytes());
        }
    }

protected:
    NativePixelData(std::uint64_t size, NativeForm form)
        : CPixelData(form.syntax), size_(size), form_(std::move(form)) {}

    // True when the value is simply one full-size frame after another, which code that edits it in
    // place has to rely on.
    bool HasAdjoiningFrames() const { return !form_.subsampled && form_.stride == 0; }

    /// The range lies within the bytes.
    virtual CPixelBufferPtr Window(std::uint64_t offset, std::uint64_t size) const = 0;

private:
    CPixelBufferPtr ProduceFrame(CMessage& owner, int frame) override {
        const FrameLayout layout = owner.GetFrameLayout();
        CPixelBufferPtr stored = CheckedWindow(StoredRange(owner, frame));
        if (form_.subsampled) {
            return Expand422(*stored, layout);
        }
        if (IsPacked(owner)) {
            // The window starts at the byte that holds the frame's first bit, so only the position
            // within that byte is passed on.
            return Unpacked(*stored, FirstBit(layout, frame) % 8, layout);
        }
        return Aligned(std::move(stored), layout);
    }

    CPixelBufferPtr CheckedWindow(const ByteRange& range) const {
        // End stops at the largest number, so a huge offset plus a size cannot wrap round to a
        // small end and pass.
        if (range.End() > size_) {
            ThrowDicomError(Error::ShortPixelData);
        }
        return Window(range.offset, range.size);
    }

    /// Where ProduceFrame takes a frame's bytes from; RequireFrames asks this of the last frame.
    ByteRange StoredRange(const CMessage& owner, int frame) const {
        const FrameLayout layout = owner.GetFrameLayout();
        if (form_.subsampled) {
            return FrameRange(frame, FrameSize422(layout));
        }
        if (IsPacked(owner)) {
            // Only single bits can be unpacked. Any other width that is no multiple of 8, such as
            // 12, is reported as short when there is no room for full samples.
            if (layout.bitsAllocated != 1) {
                ThrowDicomError(Error::ShortPixelData);
            }
            const std::uint64_t start = FirstBit(layout, frame);
            // With 50 samples to a frame, frame 2 starts at bit 50, which is bit 2 of byte 6, and
            // takes (2 + 50 + 7) / 8 = 7 bytes. The bytes at either end may be shared with a
            // neighbouring frame.
            return {start / 8, (start % 8 + layout.SampleCount() + 7) / 8};
        }
        return FrameRange(frame, layout.FrameSize());
    }

    ByteRange FrameRange(int frame, std::uint64_t frameSize) const {
        // A stride sets the distance between frame starts but not their size: with a stride of
        // 1000 and frames of 900 bytes, frame 3 is the 900 bytes from 2000 on. A stride of 0 means
        // that frames adjoin.
        return {SizeOfFrames(form_.stride != 0 ? form_.stride : frameSize, frame - 1), frameSize};
    }

    /// 4:2:2 pairs that a host has handed over as they are written: frames of their own size, though frame access
    /// cannot expand them.
    bool HoldsPairsAsWritten(const CMessage& owner) const {
        return !form_.subsampled && IsWrittenAs422(owner) && IsWrittenAsHeld(owner) &&
               size_ >= SizeOfFrames(FrameSize422(owner.GetFrameLayout()), owner.GetNumberOfFrames());
    }

    /// Samples of fewer bits than a byte, packed because the value has no room for a byte each.
    bool IsPacked(const CMessage& owner) const {
        // Bits Allocated is 1 whether samples are packed or have a byte each, so the size has to
        // decide: 64 samples take 8 bytes packed and 64 in full.
        return owner.GetFrameLayout().bitsAllocated % 8 != 0 && !HoldsFullFrames(owner);
    }

    /// Single bits run on from frame to frame, the lowest of each byte first (PS3.5 8.1.1).
    static std::uint64_t FirstBit(const FrameLayout& layout, int frame) {
        return SizeOfFrames(layout.SampleCount(), frame - 1);
    }

    static CPixelBufferPtr Unpacked(const CPixelBuffer& packed, std::uint64_t bit, const FrameLayout& layout) {
        const std::span<const std::uint8_t> bits = packed.Bytes();
        CPixelBufferPtr samples = CPixelBuffer::Allocate(layout.FrameSize());
        for (std::uint8_t& sample : samples->WritableBytes()) {
            // The lowest bit comes first, so a byte of 5 gives 1, 0, 1 and then five zeros.
            sample = bits[static_cast<std::size_t>(bit / 8)] >> (bit % 8) & 1;
            ++bit;
        }
        return samples;
    }

    bool HoldsFullFrames(const CMessage& owner) const {
        return size_ >= SizeOfFrames(owner.GetFrameLayout().FrameSize(), owner.GetNumberOfFrames());
    }

    // Decides whether the value goes out byte for byte or is left to the base class. Without a
    // frame size there are no frames to go by, so it goes as it is. A subsampled value does so
    // only while the owner still describes 4:2:2, and any other unless 4:2:2 is called for and
    // there are full frames to make it from.
    bool IsWrittenAsHeld(const CMessage& owner) const {
        if (!form_.wholeValue) {
            return false;
        }
        if (owner.GetFrameLayout().FrameSize() == 0) {
            return true;
        }
        return form_.subsampled ? Is422(owner) : !(IsWrittenAs422(owner) && HoldsFullFrames(owner));
    }

    std::uint64_t size_;
    NativeForm form_;
};

class MemoryPixelData final : public NativePixelData {
public:
    // The base class is initialised first, so the size is read before the buffer is moved into its
    // member.
    MemoryPixelData(CPixelBufferPtr bytes, NativeForm form)
        : NativePixelData(bytes->Size(), std::move(form)), bytes_(std::move(bytes)) {}

    // Hands out the buffer itself, so what is written there changes the pixel data. Null tells the
    // caller that the value cannot be edited in place.
    CPixelBufferPtr WritableValue() override { return HasAdjoiningFrames() && bytes_->IsWritable() ? bytes_ : nullptr; }

private:
    CPixelBufferPtr Window(std::uint64_t offset, std::uint64_t size) const override {
        return bytes_->Slice(offset, size);
    }

    CPixelBufferPtr bytes_;
};

class MappedPixelData final : public NativePixelData {
public:
    MappedPixelData(std::shared_ptr<MappedFile> file, std::uint64_t offset, std::uint64_t size, NativeForm form)
        : NativePixelData(size, std::move(form)), file_(std::move(file)), offset_(offset) {}

private:
    CPixelBufferPtr Window(std::uint64_t offset, std::uint64_t size) const override {
        // Window offsets count from the start of the value, which itself lies `offset_` bytes into
        // the file.
        return CPixelBuffer::Map(*file_, offset_ + offset, size);
    }

    std::shared_ptr<MappedFile> file_;
    std::uint64_t offset_;
};

std::shared_ptr<MappedFile> MapFile(const std::wstring& fileName) {
    // Outside the try block, so a failure to open keeps its own error and only a failure to map
    // becomes FileMapping.
    const File file = OpenFileForRead(fileName);
    try {
        return std::make_shared<MappedFile>(file);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::FileMapping, HRESULT_CODE(error.Result()));
    }
}

}  // namespace

SmartPtr<CPixelData> MakeMemoryPixelData(CPixelBufferPtr bytes, NativeForm form) {
    return Make<MemoryPixelData>(std::move(bytes), std::move(form));
}

SmartPtr<CPixelData> MakeMappedPixelData(std::shared_ptr<MappedFile> file, std::uint64_t offset, std::uint64_t size,
                                         NativeForm form) {
    return Make<MappedPixelData>(std::move(file), offset, size, std::move(form));
}

SmartPtr<CPixelData> MakePixelDataFromBuffer(CPixelBufferPtr buffer) {
    return MakeMemoryPixelData(std::move(buffer), {.syntax = uid::ImplicitVRLittleEndian});
}

SmartPtr<CPixelData> MakePixelDataFromFile(const std::wstring& fileName, std::uint64_t offset, std::uint32_t stride) {
    const std::shared_ptr<MappedFile> file = MapFile(fileName);
    // An offset beyond the end gives an empty value where the subtraction below would otherwise
    // wrap: for a file of 100 bytes, 150 becomes 100 and leaves a size of 0.
    const std::uint64_t start = std::min(offset, file->Size());
    // The value is the whole rest of the file, which may hold gaps between frames or bytes behind
    // the last, so it is not marked as one to be written unchanged.
    return MakeMappedPixelData(file, start, file->Size() - start,
                               {.syntax = uid::ImplicitVRLittleEndian, .stride = stride, .wholeValue = false});
}

}  // namespace halvane
