/*
 * Renders the image as displayed and delivers it as a file, a global memory block, a byte array or
 * a clipboard bitmap. A filter library set up for the format goes before the built-in BMP, DIB and
 * JPEG code. FileExport first looks for a filter that writes files, then shares Export with
 * ArrayExport, which tries a memory filter and falls back to ExportBuiltIn. MemoryExport makes the
 * same choice but keeps the result in its block, and Copy uses no filter at all.
 */
#include "image/exchange/picture_export.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "codec/jpeg.h"
#include "data/destinations.h"
#include "frame/consent.h"
#include "halvane_plugin.h"
#include "image/exchange/picture_type.h"
#include "image/render_to_bitmap.h"
#include "pixel/codec_fault.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

using Picture = std::vector<std::uint8_t>;

/// From the bottom-up, padded rows of a bitmap, with blue first, to a native frame.
CPixelBufferPtr ToFrame(const Canvas& bitmap, const FrameLayout& layout) {
    CPixelBufferPtr frame = CPixelBuffer::Allocate(layout.FrameSize());
    std::uint8_t* next = frame->WritableBytes().data();
    for (int row = 0; row < layout.rows; ++row) {
        const std::uint8_t* pixel = bitmap.At({0, row});
        for (int column = 0; column < layout.columns; ++column, pixel += bitmap.bytesPerPixel) {
            // Reversing the samples turns blue, green, red into red, green, blue: 10 20 30 becomes
            // 30 20 10. A grey pixel is one byte and stays as it is.
            next = std::reverse_copy(pixel, pixel + layout.samples, next);
        }
    }
    return frame;
}

Picture ToJpeg(const Canvas& bitmap, const Information& information) try {
    const FrameLayout layout{.columns = bitmap.bounds.Width(),
                             .rows = bitmap.bounds.Height(),
                             .samples = bitmap.format == OutputFormat::Bgr ? 3 : 1};
    JpegEncodeOptions options{.jfif = true};
    // Information that is absent, or does not convert to a number, leaves the encoder's default
    // quality.
    if (const std::optional<long> quality = information ? information->TryAs<long>() : std::nullopt) {
        options.quality = static_cast<short>(*quality);
    }
    Picture picture;
    JpegEncode(ToFrame(bitmap, layout)->Bytes(), layout, options, picture);
    return picture;
} catch (const CodecError& error) {
    ThrowCodecFault(error);
}

Picture ExportBuiltIn(DicomImage& image, const std::string& format, const Information& information) {
    // Checked before rendering, so an unknown format costs no work. The comparison with "BMP"
    // below relies on callers passing upper case.
    if (!IsBitmapFormat(format) && !IsJpegFormat(format)) {
        ThrowDicomError(Error::UnknownImportExportFormat, format);
    }
    const CDIB bitmap =
        RenderToBitmap(image, {.format = NeedsColourOutput(image) ? OutputFormat::Bgr : OutputFormat::Grey8});
    return IsJpegFormat(format) ? ToJpeg(bitmap.GetCanvas(), information) : bitmap.ToPackedDIB(format == "BMP");
}

// The length is kept beside the block because the system may allocate more bytes than were asked
// for.
struct PictureBlock {
    GlobalMemory memory;
    long length = 0;
};

// Empty when no filter is set up for the format, which sends the caller to the built-in code. A
// filter that fails raises its error instead.
std::optional<PictureBlock> ExportByFilter(DicomImage& image, const std::string& format,
                                           const Information& information) {
    const FilterLibrary filter("MemoryExport", format);
    if (!filter) {
        return std::nullopt;
    }
    HGLOBAL handle = nullptr;
    long length = 0;
    filter.Run<MemoryExportFunc>(information, [&](auto entry, VARIANT* value, const char** errorText) {
        handle = CallPlugin(entry, &image, format.c_str(), value, errorText, &length);
    });
    return PictureBlock{GlobalMemory(handle), length};
}

PictureBlock ToBlock(const Picture& picture) {
    // The length is reported as a long, which has 32 bits on Windows, so a picture of 2 GiB or
    // more is refused.
    if (!std::in_range<long>(picture.size())) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    return {CopyToGlobalMemory(picture), static_cast<long>(picture.size())};
}

Picture Export(DicomImage& image, const std::string& format, const Information& information) {
    const std::optional<PictureBlock> block = ExportByFilter(image, format, information);
    if (!block) {
        return ExportBuiltIn(image, format, information);
    }
    const LockedGlobalMemory locked(block->memory.get());
    // The length is the filter's own statement, so it is held against the real size of the block
    // before copying. std::cmp_greater compares the signed and unsigned values without converting
    // either.
    if (block->length < 1 || std::cmp_greater(block->length, locked.Bytes().size())) {
        ThrowDicomError(Error::ImportExportFilter, "no block of the length stated");
    }
    return {locked.Bytes().begin(), locked.Bytes().begin() + block->length};
}

/// Export filters are set up under three letters, so only JPEG has four.
std::string ExportFormatOf(const std::wstring& fileName) {
    const std::string format = FormatOfFileName(fileName, 4);
    return IsJpegFormat(format) ? format : FormatOfFileName(fileName, 3);
}

}  // namespace

void FileExport(DicomImage& image, const std::wstring& fileName, const std::string& type,
                const Information& information) {
    const std::string format = type.empty() ? ExportFormatOf(fileName) : ToUpper(type);
    if (const FilterLibrary filter{"FileExport", format}) {
        // The filter is given the file's name and does the writing itself, so the check has to
        // come before it runs.
        CheckScriptSafety(ScriptOperation::FileWrite);
        filter.Run<FileFilterFunc>(information, [&](auto entry, VARIANT* value, const char** errorText) {
            CallPlugin(entry, &image, Narrow(fileName).c_str(), format.c_str(), value, errorText);
        });
        return;
    }
    // The picture is finished in memory before the file is opened, and Commit comes last, so a
    // failed export or write leaves an existing file in place.
    const Picture picture = Export(image, format, information);
    ReplacingFile file = OpenFileForWrite(fileName);
    file.Contents().Write(picture);
    file.Commit();
}

HostPointer MemoryExport(DicomImage& image, const std::string& type, const Information& information, Out<long> length) {
    RefuseInSafeMode();  // before there is a block that nobody would free
    const std::string format = ToUpper(type);
    std::optional<PictureBlock> block = ExportByFilter(image, format, information);
    if (!block) {
        block = ToBlock(ExportBuiltIn(image, format, information));
    }
    length.Set(block->length);
    // Ownership passes to the caller in the last step; until then a failure still frees the block.
    return {block->memory.release()};
}

Variant ArrayExport(DicomImage& image, const std::string& type, const Information& information) {
    return MakeArray<std::uint8_t>(Export(image, ToUpper(type), information));
}

void Copy(DicomImage& image) {
    // CF_DIB holds a bitmap without a file header, hence false, as for the "DIB" format.
    WriteClipboard(CF_DIB, RenderToBitmap(image).ToPackedDIB(false));
}

}  // namespace halvane
