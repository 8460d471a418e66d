#pragma once

#include <string>

#include "com/out_argument.h"
#include "frame/host_pointer.h"
#include "image/dicom_image.h"
#include "image/exchange/filter_library.h"

// The whole image as it is displayed, at zoom 1. `type` is "BMP", "DIB", "JPG", "JPEG" or a filter library's format.

namespace halvane {

/// An empty type is taken from the end of the name. A file that is already there survives every failure.
void FileExport(DicomImage& image, const std::wstring& fileName, const std::string& type,
                const Information& information);

/// A global memory block, which the caller frees.
HostPointer MemoryExport(DicomImage& image, const std::string& type, const Information& information, Out<long> length);

Variant ArrayExport(DicomImage& image, const std::string& type, const Information& information);

/// Puts a 24-bit bitmap on the clipboard.
void Copy(DicomImage& image);

}  // namespace halvane
