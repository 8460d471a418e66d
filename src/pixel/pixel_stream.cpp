/*
 * Reads Pixel Data from an element stream and writes it back. ReadPixelData chooses between
 * fragments and native bytes by length, syntax and, where needed, the next bytes. ReadNative then
 * leaves native bytes in the mapped file, or loads them, puts them in little-endian order and
 * finds out how 4:2:2 data really lie. On the way out, WritePixelData has PixelHeaderFor check the
 * stored form against the syntax before it sends items or native frames.
 */
#include "pixel/pixel_stream.h"

#include <algorithm>

#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/chroma_422.h"
#include "pixel/fragment_pixel_data.h"
#include "pixel/native_pixel_data.h"
#include "pixel/native_value.h"
#include "platform/mapped_file.h"

namespace halvane {
namespace {

/// The bytes right behind a frame's 4:2:2 pairs say nothing about whether the rest is padding.
constexpr std::size_t PaddingSlack = 3;

std::shared_ptr<MappedFile> MappingFor(CAssociationBase& stream, const PixelReadContext& context) {
    return context.topLevel ? stream.Mapping() : nullptr;
}

// True if every whole frame is zero behind its pairs and the slack: with 20000 bytes of pairs in a
// frame of 30000, bytes 20003 to 29999 are tested. The frame size must not be 0, or the loop would
// never end; Recognise422 rules that out.
bool IsPaddedToFullSize(std::span<const std::uint8_t> value, const FrameLayout& layout) {
    const auto frameSize = static_cast<std::size_t>(layout.FrameSize());
    const std::size_t padding = std::min(static_cast<std::size_t>(FrameSize422(layout)) + PaddingSlack, frameSize);
    for (; value.size() >= frameSize; value = value.subspan(frameSize)) {
        if (std::ranges::any_of(value.first(frameSize).subspan(padding), [](std::uint8_t byte) { return byte != 0; })) {
            return false;
        }
    }
    // With 4 bytes of pairs in a frame of 6, the slack leaves nothing to test, and the answer is
    // no.
    return padding < frameSize;
}

/// Some writers call data 4:2:2 that are not, and some pad each 4:2:2 frame to the size of a full one.
void Recognise422(const CPixelBuffer& value, CMessage& owner, NativeForm& form) {
    const FrameLayout layout = owner.GetFrameLayout();
    const std::uint64_t fullSize = SizeOfFrames(layout.FrameSize(), owner.GetNumberOfFrames());
    // A value of full size may have a pad byte: 27 bytes of frames may come as 27 or 28. Any other
    // length is taken for pairs.
    if (fullSize == 0 || value.Size() < fullSize || value.Size() - fullSize > fullSize % 2) {
        form.subsampled = true;
    } else if (IsPaddedToFullSize(value.Bytes(), layout)) {
        form.subsampled = true;
        form.stride = layout.FrameSize();
        form.wholeValue = false;
    } else if (EqualsIgnoreCase(owner.GetPhotometric(), "YBR_FULL_422")) {
        // The bytes are at full resolution, so the owner must stop calling them 4:2:2.
        owner.AddString(tag::PhotometricInterpretation, "YBR_FULL");
    }
}

SmartPtr<CPixelData> ReadNative(CAssociationBase& stream, CMessage& owner, PixelValueHeader header,
                                const PixelReadContext& context) {
    const bool nativeSyntax = IsNativeTransferSyntax(context.transferSyntax);
    // Native bytes found in a compressed syntax get a native one here, or IsCompressed would take
    // them for fragments.
    NativeForm form{.syntax = std::string(nativeSyntax ? context.transferSyntax : uid::ExplicitVRLittleEndian),
                    .vr = header.vr};
    const bool is422 = Is422(owner);
    // A mapped block is read-only, so bytes to be swapped in place are loaded instead; so are
    // 4:2:2 data, which Recognise422 looks through.
    const auto file = context.coding.bigEndian || is422 ? nullptr : MappingFor(stream, context);
    if (const std::uint64_t start = stream.BytesRead(); file && start + header.length <= file->Size()) {
        stream.Skip(header.length);
        return MakeMappedPixelData(file, start, header.length, std::move(form));
    }
    CPixelBufferPtr value = ReadBuffer(stream, header.length);
    SwapBytes(value->WritableBytes(), SwapUnit(header.vr, context.coding));
    if (is422) {
        Recognise422(*value, owner, form);
    }
    return MakeMemoryPixelData(std::move(value), std::move(form));
}

bool CouldBeNative(const CMessage& owner, std::uint32_t length) {
    const FrameLayout layout = owner.GetFrameLayout();
    return length >= SizeOfFrames(Is422(owner) ? FrameSize422(layout) : layout.FrameSize(), owner.GetNumberOfFrames());
}

SmartPtr<CPixelData> RequirePixels(const CMessage& owner) {
    SmartPtr<CPixelData> pixels = owner.GetPixelData();
    if (!pixels) {
        ThrowDicomError(Error::NoDataToFind);
    }
    return pixels;
}

}  // namespace

SmartPtr<CPixelData> ReadPixelData(CAssociationBase& stream, CMessage& owner, PixelValueHeader header,
                                   const PixelReadContext& context) {
    const bool nativeSyntax = IsNativeTransferSyntax(context.transferSyntax);
    const auto compressed = [&](EncapsulatedValue value) {
        return MakeFragmentPixelData(std::move(value), std::string(context.transferSyntax), owner.GetNumberOfFrames());
    };
    if (header.length == UndefinedLength) {
        if (nativeSyntax) {
            ThrowInvalidDataAt(stream.BytesRead());
        }
        return compressed(ReadItems(stream, MappingFor(stream, context).get()));
    }
    // In a compressed syntax only an icon should have a defined length, and is then native.
    if (!nativeSyntax && context.topLevel && header.length != 0) {
        // An item here means fragments despite the defined length; otherwise the length must be
        // enough for all the frames.
        if (IsAtItem(stream)) {
            return compressed(ReadItemsOfLength(stream, header.length));
        }
        if (!CouldBeNative(owner, header.length)) {
            ThrowInvalidDataAt(stream.BytesRead());
        }
    }
    return ReadNative(stream, owner, header, context);
}

PixelValueHeader PixelHeaderFor(CMessage& owner, std::string_view transferSyntax) {
    const std::scoped_lock lock(owner.Lock());
    const SmartPtr<CPixelData> pixels = RequirePixels(owner);
    if (!CanWriteWithoutConversion(pixels->StoredSyntax(), transferSyntax)) {
        ThrowDicomError(Error::IncompatibleStorageSyntaxes);
    }
    return pixels->IsCompressed() ? PixelValueHeader{VR::OB, UndefinedLength} : pixels->NativeHeader(owner);
}

void WritePixelData(CAssociationBase& stream, CMessage& owner, std::string_view transferSyntax) {
    const std::scoped_lock lock(owner.Lock());
    const SmartPtr<CPixelData> pixels = RequirePixels(owner);
    // Raises before a byte is written if the pixels need conversion.
    const PixelValueHeader header = PixelHeaderFor(owner, transferSyntax);
    if (header.length == UndefinedLength) {
        pixels->WriteItems(stream, owner);
        WriteSequenceDelimiter(stream);
    } else if (stream.CountsOnly()) {
        // The header's length already includes any pad byte, so no frame has to be produced for
        // the count.
        stream.Count(header.length);
    } else {
        NativeWriter writer(stream, SwapUnit(header.vr, Coding::Of(transferSyntax)));
        pixels->WriteNative(writer, owner);
        // Adds the pad byte and sends the last block still waiting to be swapped; without it the
        // value could fall short of header.length.
        writer.Finish();
    }
}

}  // namespace halvane
