/*
 * Converts another message's frames on demand while a copy of it is written. ProduceFrame takes a
 * frame from the source and applies rendering or reordering, then the value map; Encode hands that
 * result, or the source's compressed bytes, to the encoder; WriteItems puts the fragments out as
 * items behind an offset table. EncodeFirstFrame has to run before WriteItems, because
 * EncodeFrames begins with the fragment it stored.
 */
#include "pixel/converted_pixel_data.h"

#include <algorithm>

#include "frame/error.h"
#include "frame/settings.h"
#include "pixel/encapsulation.h"

namespace halvane {
namespace {

// The result has each pixel's samples side by side, whichever layout came in. For a planar 8-bit
// frame of 100 pixels and three samples, reversed, output byte 0 belongs to sample 2, which starts
// at 200, so pixel 5 copies from[205] to to[15]. Bytes within a sample keep their order.
CPixelBufferPtr Interleaved(const CPixelBuffer& frame, const FrameLayout& layout, bool reverseSamples) {
    const auto pixels = static_cast<std::size_t>(layout.PixelCount());
    const std::size_t width = layout.BytesPerSample();
    const std::size_t pixelSize = layout.samples * width;
    const std::size_t pixelStep = layout.planar ? width : pixelSize;
    const std::size_t sampleStep = layout.planar ? pixels * width : width;
    CPixelBufferPtr result = CPixelBuffer::Allocate(frame.Size());
    const std::span<const std::uint8_t> from = frame.Bytes();
    const std::span<std::uint8_t> to = result->WritableBytes();
    for (std::size_t byte = 0; byte < pixelSize; ++byte) {
        const std::size_t sample = reverseSamples ? layout.samples - 1 - byte / width : byte / width;
        const std::size_t start = sample * sampleStep + byte % width;
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            to[pixel * pixelSize + byte] = from[start + pixel * pixelStep];
        }
    }
    return result;
}

std::vector<std::uint32_t> OffsetTable(const std::vector<std::uint64_t>& offsets) {
    // Offsets only rise, so checking the last covers them all. The list must not be empty, and
    // EncodeFrames always puts a 0 in it.
    if (offsets.back() > UINT32_MAX) {
        ThrowDicomErrorText("Pixel data is too long for a Basic Offset Table (> 4Gbyte)");
    }
    return {offsets.begin(), offsets.end()};
}

}  // namespace

ConvertedPixelData::ConvertedPixelData(CMessage& source, std::string syntax, FrameChanges changes,
                                       std::unique_ptr<FrameEncoder> encoder, bool isLossy)
    : CPixelData(std::move(syntax)),
      source_(&source),
      sourcePixels_(source.GetPixelData()),
      changes_(std::move(changes)),
      encoder_(std::move(encoder)),
      isLossy_(isLossy) {}

CPixelBufferPtr ConvertedPixelData::ProduceFrame(CMessage&, int frame) {
    const std::scoped_lock lock(source_->Lock());
    CPixelBufferPtr pixels = changes_.render ? changes_.render(frame) : sourcePixels_->PeekFrame(*source_, frame);
    // What a renderer returns is used as it stands; planar layout and reverseSamples count only
    // for frames taken straight from the source.
    if (!changes_.render && (source_->IsPlanar() || changes_.reverseSamples)) {
        pixels = Interleaved(*pixels, source_->GetFrameLayout(), changes_.reverseSamples);
    }
    if (source_->GetNumberOfFrames() > 1) {
        sourcePixels_->ReleaseFrame(*source_, frame);
    }
    return changes_.values ? changes_.values->Apply(*pixels) : pixels;
}

void ConvertedPixelData::Encode(CMessage& owner, int frame, Fragment& fragment) {
    if (owner.GetFrameLayout().FrameSize() == 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    // Compressed input bypasses ProduceFrame, so none of changes_ reaches it.
    const CPixelBufferPtr input = encoder_->TakesCompressedFrames() ? sourcePixels_->GetCompressedFrame(*source_, frame)
                                                                    : PeekFrame(owner, frame);
    encoder_->Encode(input->Bytes(), owner, fragment);
}

std::size_t ConvertedPixelData::EncodeFirstFrame(CMessage& owner) {
    Encode(owner, 1, first_);
    return first_.size();
}

void ConvertedPixelData::RequireSourceFrame(int frame) {
    if (sourcePixels_->IsCompressed()) {
        sourcePixels_->GetCompressedFrame(*source_, frame);
    } else {
        sourcePixels_->PeekFrame(*source_, frame);
    }
}

template <class Take>
std::vector<std::uint64_t> ConvertedPixelData::EncodeFrames(CMessage& owner, Take take) {
    std::vector<std::uint64_t> offsets{0};
    take(first_);
    // Offsets count from the first item after the table and must match what WriteItem puts out: a
    // fragment of 101 bytes takes 8 for the header and 1 for padding, so frame 2 begins at 110.
    std::uint64_t offset = ItemSize(first_.size());
    Fragment fragment;
    for (int done = 1, frames = owner.GetNumberOfFrames(); done < frames; ++done) {
        Encode(owner, done + 1, fragment);
        take(fragment);
        offsets.push_back(offset);
        offset += ItemSize(fragment.size());
    }
    return offsets;
}

void ConvertedPixelData::WriteItems(CAssociationBase& stream, CMessage& owner) {
    const auto write = [&](const Fragment& fragment) { WriteItem(stream, fragment); };
    // The offsets are known only after encoding. So the table is left empty, or filled in later
    // where the stream can be patched, or else all fragments are kept in memory until it has been
    // written.
    if (GetRegFlag("OmitBOT", false) && !stream.IsFile()) {
        WriteOffsetTable(stream, {});
        EncodeFrames(owner, write);
    } else if (stream.CanPatch()) {
        const int frames = owner.GetNumberOfFrames();
        RequireSourceFrame(frames);  // room is not made on the word of Number of Frames alone
        const std::uint64_t position = stream.BytesWritten();
        // Holds the place with one zero per frame, the same size as the table that overwrites it.
        WriteOffsetTable(stream, std::vector<std::uint32_t>(frames));
        PatchOffsetTable(stream, position, OffsetTable(EncodeFrames(owner, write)));
    } else {
        std::vector<Fragment> fragments;
        const auto keep = [&](const Fragment& fragment) { fragments.push_back(fragment); };
        WriteOffsetTable(stream, OffsetTable(EncodeFrames(owner, keep)));
        std::ranges::for_each(fragments, write);
    }
}

}  // namespace halvane
