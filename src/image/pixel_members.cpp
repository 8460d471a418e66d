/*
 * Lets a host read, replace and edit an image's pixel data through the table of members at the
 * end, which binds names to the functions here or to the image itself. ReplacePixels,
 * CopyPixelBuffer and DecompressImage finish with PixelsModified, so the image hears of a change
 * once it is complete. New pixel data is checked and built before it takes the place of the old,
 * so a refused argument leaves the image as it was.
 */
#include "com/dispatch_table.h"
#include "data/element_value.h"
#include "frame/error.h"
#include "frame/host_pointer.h"
#include "image/block_transfer.h"
#include "image/chunks.h"
#include "image/dicom_image.h"
#include "image/image_members.h"
#include "pixel/pixel_data.h"
#include "pixel/writable_pixels.h"

namespace halvane {
namespace {

// An image without the element yields an empty value, not an error.
Variant Pixels(DicomImage& image) {
    CMessage& message = *image.Message();
    const SmartPtr<CDataElement> element = message.GetAttribute(tag::PixelData);
    return element->IsAbsent() ? Variant() : GetValue(*element, message);
}

// The notice comes after the new data is in place, so that anything it sets off finds the new
// pixels.
void ReplacePixels(DicomImage& image, SmartPtr<CPixelData> pixels) {
    image.Message()->SetPixelData(std::move(pixels));
    image.PixelsModified();
}

void SetPixels(DicomImage& image, const Variant& value) {
    SmartPtr<CPixelData> pixels = MakeElementFromValue(*image.Message(), tag::PixelData, value)->PixelData();
    if (!pixels) {
        ThrowDicomError(Error::BadPixelData);
    }
    ReplacePixels(image, std::move(pixels));
}

// Writes through this address go unnoticed, so the host has to call PixelsModified after them.
// Compressed data is refused, since its bytes are not pixels; the host can call DecompressAll
// first.
HostPointer PixelAddress(DicomImage& image) {
    CMessage& message = *image.Message();
    if (const SmartPtr<CPixelData> pixels = message.GetPixelData(); pixels && pixels->IsCompressed()) {
        ThrowDicomError(Error::PixelDataCompressed);
    }
    return {GetWritablePixels(message)->WritableBytes().data()};
}

void AllocatePixelSpace(DicomImage& image, long length) {
    // Tested while still signed: as an unsigned size, -1 would ask for an enormous block.
    if (length < 0) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    ReplacePixels(image, MakePixelDataFromBuffer(CPixelBuffer::AllocateZeroed(length)));
}

/// A host's pixels, each with its samples together.
struct StridedPixels {
    const std::uint8_t* first;
    // In bytes, from a pixel to the one below it. Negative for a bitmap stored bottom row first,
    // with `first` pointing to the top row.
    std::ptrdiff_t rowStep;
    // In bytes, from a pixel to the next in its row, so there may be filler between pixels: 4 for
    // three colour bytes and a spare one.
    std::ptrdiff_t columnStep;
};

/// Three bytes are taken to be blue, green and red, as in a bitmap.
void CopyIntoFrame(const StridedPixels& source, const FrameLayout& layout, std::span<std::uint8_t> frame) {
    const std::size_t width = layout.BytesPerSample();
    // For 2 by 2 pixels with three one-byte samples, planar data has a pixel step of 1 and a
    // sample step of 12 / 3 = 4; interleaved data has 3 and 1.
    const std::size_t pixelStep = layout.planar ? width : width * layout.samples;
    const std::size_t sampleStep = layout.planar ? frame.size() / layout.samples : width;
    const bool reversed = width == 1 && layout.samples == 3;
    for (int sample = 0; sample < layout.samples; ++sample) {
        // When reversed, stored sample 0 reads the pixel's third byte and sample 2 its first.
        const std::uint8_t* const from = source.first + (reversed ? 2 - sample : sample) * width;
        std::size_t to = sample * sampleStep;
        for (int row = 0; row < layout.rows; ++row) {
            // `to` runs on from row to row, because the rows of a frame have no gap between them.
            // The source position is worked out afresh from its own steps.
            for (int column = 0; column < layout.columns; ++column, to += pixelStep) {
                const std::uint8_t* const value = from + row * source.rowStep + column * source.columnStep;
                for (std::size_t byte = 0; byte < width; ++byte) {
                    frame[to + byte] = value[byte];
                }
            }
        }
    }
}

void CopyIntoImage(const StridedPixels& source, CMessage& message, int frame) {
    // Held from the checks to the end of the copy, so that no other holder of the lock can change
    // the pixels in between.
    const std::scoped_lock lock(message.Lock());
    GetFrameBuffer(message, frame);  // a frame that isn't there is refused before the pixels are replaced
    // The copy moves whole bytes, so single-bit pixels cannot be written this way.
    if (!source.first || message.GetBitsAllocated() % 8 != 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    const CPixelBufferPtr pixels = GetWritablePixels(message);
    // Read after the pixels were made writable, so that it describes the buffer being filled.
    // Frames count from 1: at 100 bytes a frame, frame 3 starts at byte 200.
    const FrameLayout layout = message.GetFrameLayout();
    CopyIntoFrame(source, layout, pixels->Slice((frame - 1) * layout.FrameSize(), layout.FrameSize())->WritableBytes());
}

// The lock is released before the image is told, and a refused copy tells it nothing.
void CopyPixelBuffer(DicomImage& image, HostPointer address, short frame, long rowStep, long columnStep) {
    CopyIntoImage({static_cast<const std::uint8_t*>(address.address), rowStep, columnStep}, *image.Message(), frame);
    image.PixelsModified();
}

void BltFrom(DicomImage& image, DicomImage& source, long sourceX, long sourceY, long destinationX, long destinationY,
             long sizeX, long sizeY, long sourceFrame, long destinationFrame, float zoom, bool window) {
    // The size belongs to the destination area; for the source a corner is enough.
    Blt(image, source,
        {.sourceCorner = {sourceX, sourceY},
         .area = Rect::At({Truncate(destinationX), Truncate(destinationY)}, {Truncate(sizeX), Truncate(sizeY)}),
         .sourceFrame = sourceFrame,
         .destinationFrame = destinationFrame,
         .zoom = zoom,
         .window = window});
}

// The offset is a double so that it can go beyond a 32-bit long. Whole numbers are exact in it up
// to 2^53, and a fraction is dropped.
void SetPixelFileExt(DicomImage& image, const std::wstring& fileName, double initialOffset, long frameOffset) {
    constexpr double OffsetLimit = 0x1p63;
    // A negated range test also refuses NaN, for which both comparisons are false. The upper bound
    // keeps the conversion to 64 bits defined.
    if (!(initialOffset >= 0 && initialOffset < OffsetLimit) || frameOffset < 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    ReplacePixels(image, MakePixelDataFromFile(fileName, static_cast<std::uint64_t>(initialOffset), frameOffset));
}

// The offset is widened with its sign, so a negative one is refused by SetPixelFileExt.
void SetPixelFile(DicomImage& image, const std::wstring& fileName, long initialOffset, long frameOffset) {
    SetPixelFileExt(image, fileName, initialOffset, frameOffset);
}

void DecompressImage(DicomImage& image) {
    DecompressAll(*image.Message());
    image.PixelsModified();
}

Variant ChunksOf(DicomImage& image, long isPart10, const Variant& syntax, const Variant& quality, long size) {
    return MakeChunks(*image.Message(), StoreOptions::FromHost(isPart10 != 0, syntax, quality), size);
}

// The argument is optional and ignored, so a host's call succeeds without effect.
void AddChunk(const std::optional<Variant>& /*chunk*/) {}

}  // namespace

// Parameter names have to follow the order of the bound function's parameters, leaving out the
// image that comes first. The numbers, each used once here, do not follow the order of the list.
std::vector<Member> PixelMembers() {
    return {
        Property<&Pixels, &SetPixels>(23, "Pixels", "The pixel data as an array of columns, rows and frames"),
        Get<&PixelAddress>(24, "PixelAddress", "The address of the uncompressed pixels, until they are replaced"),
        Method<&AllocatePixelSpace>(30, "AllocatePixelSpace", {"Length"},
                                    "Replaces the pixel data with that many zero bytes"),
        Method<&DicomImage::PixelsModified>(31, "PixelsModified",
                                            "Tells the image that its pixels have been changed in place"),
        Method<&CopyPixelBuffer>(32, "CopyPixelBuffer", {"Address", "Frame", "RowStep", "ColumnStep"},
                                 "Copies pixels from the host's memory into one frame"),
        Method<&SetPixelFile>(103, "SetPixelFile", {"FileName", "InitialOffset", "FrameOffset"},
                              "Takes the pixel data from a file of uncompressed frames"),
        Method<&SetPixelFileExt>(220, "SetPixelFileExt", {"FileName", "InitialOffset", "FrameOffset"},
                                 "SetPixelFile with an initial offset that may lie beyond 4 GB"),
        Method<&BltFrom>(222, "Blt",
                         {"Source", "SourceX", "SourceY", "DestinationX", "DestinationY", "SizeX", "SizeY",
                          "SourceFrame", "DestinationFrame", "Zoom", "Window"},
                         "Copies a part of another image into this one's pixels"),
        Method<&DecompressImage>(104, "DecompressAll", "Decompresses all the frames into one block of memory"),
        Method<&ChunksOf>(561, "MakeChunks", {"isPart10", "TransferSyntax", "Quality", "Size"},
                          "Writes the image as an array of pieces for progressive transfer"),
        Method<&AddChunk>(562, "AddChunk", {"Chunk"}, "Does nothing"),
    };
}

}  // namespace halvane
