/*
 * Replaces an image's pixels with a picture from a file, a memory block, a byte array or the
 * clipboard. Files and arrays are first copied to global memory, since that is what a memory
 * filter takes, and then share ImportBlock with MemoryImport. ImportBlock prefers a filter to the
 * built-in readers. Paste goes straight to ImportDIB, and a file filter reads the file by itself.
 * Each successful route ends in ShowNewPixels.
 */
#include "image/exchange/picture_import.h"

#include <algorithm>
#include <utility>

#include "data/sources.h"
#include "frame/consent.h"
#include "halvane_plugin.h"
#include "image/exchange/imported_pixels.h"
#include "image/exchange/jpeg_import.h"
#include "image/exchange/picture_type.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The new pixels may have fewer frames than the old: an image showing frame 12 goes to frame 1
// after a single picture. The frame is corrected before the change is announced.
void ShowNewPixels(DicomImage& image) {
    image.State().frame = std::min(image.State().frame, image.Message()->GetNumberOfFrames());
    image.PixelsModified();
}

void ImportBuiltIn(CMessage& image, Bytes picture, const ImportType& type) {
    if (IsBitmapFormat(type.format)) {
        ImportDIB(image, picture, type.colour);
    } else if (IsJpegFormat(type.format)) {
        JpegToDicomImage(image, picture);
    } else {
        ThrowDicomError(Error::UnknownImportExportFormat, type.format);
    }
    // Comes after the import, because it looks at the new pixels to tell whether they are grey.
    SetFullRangeWindow(image);
}

// The block stays the caller's and is not freed here.
void ImportBlock(DicomImage& image, HGLOBAL block, const ImportType& type, const Information& information) {
    if (const FilterLibrary filter{"MemoryImport", type.format}) {
        filter.Run<MemoryImportFunc>(information, [&](auto entry, VARIANT* value, const char** errorText) {
            CallPlugin(entry, &image, block, type.format.c_str(), value, errorText);
        });
    } else {
        // The temporary lock lasts until the end of the statement, so the bytes stay valid
        // throughout the import.
        ImportBuiltIn(*image.Message(), LockedGlobalMemory(block).Bytes(), type);
    }
    ShowNewPixels(image);
}

GlobalMemory ReadWholeFile(const std::wstring& fileName) try {
    File file = OpenFileForRead(fileName);
    const std::uint64_t size = file.Size();
    if (!std::in_range<long>(size)) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    GlobalMemory block = AllocateGlobalMemory(size);
    file.Read(LockedGlobalMemory(block.get()).Bytes());
    return block;
} catch (const SystemError& error) {
    ThrowDicomError(Error::FileRead, fileName, error.what());
}

}  // namespace

void FileImport(DicomImage& image, const std::wstring& fileName, const std::string& type,
                const Information& information) {
    ImportType parsed = ParseTypeString(type);
    // Only the format is filled in from the name; a colour option parsed from the type is kept.
    if (parsed.format.empty()) {
        parsed.format = FormatOfFileName(fileName, 4);
    }
    if (const FilterLibrary filter{"FileImport", parsed.format}) {
        CheckScriptSafety(ScriptOperation::FileRead);
        filter.Run<FileFilterFunc>(information, [&](auto entry, VARIANT* value, const char** errorText) {
            CallPlugin(entry, &image, Narrow(fileName).c_str(), parsed.format.c_str(), value, errorText);
        });
        ShowNewPixels(image);
    } else if (parsed.format == "AVI") {
        // Refused before a whole film has been read into memory.
        ThrowDicomError(Error::UnknownImportExportFormat, parsed.format);
    } else {
        // The temporary block lives until ImportBlock returns, and is then freed.
        ImportBlock(image, ReadWholeFile(fileName).get(), parsed, information);
    }
}

void MemoryImport(DicomImage& image, HostPointer handle, const std::string& type, const Information& information) {
    ImportBlock(image, handle.address, ParseTypeString(type), information);
}

void ArrayImport(DicomImage& image, const Variant& array, const std::string& type, const Information& information) {
    // The type must match exactly: an array of variants that hold bytes is refused too.
    if (array.Type() != (VT_ARRAY | VT_UI1)) {
        ThrowDicomError(Error::ImportNeedsByteArray);
    }
    ImportBlock(image, CopyToGlobalMemory(SafeArray(array).Bytes()).get(), ParseTypeString(type), information);
}

void Paste(DicomImage& image) {
    const std::vector<std::uint8_t> bitmap = ReadClipboard(CF_DIB);
    if (bitmap.empty()) {
        ThrowDicomError(Error::NoBitmapOnClipboard);
    }
    ImportDIB(*image.Message(), bitmap);
    ShowNewPixels(image);
}

}  // namespace halvane
