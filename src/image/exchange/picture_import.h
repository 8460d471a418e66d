#pragma once

#include <string>

#include "frame/host_pointer.h"
#include "image/dicom_image.h"
#include "image/exchange/filter_library.h"

// Replacing an image's pixels with a picture. For `type`, see ParseTypeString.

namespace halvane {

/// An empty format is taken from the end of the name.
void FileImport(DicomImage& image, const std::wstring& fileName, const std::string& type,
                const Information& information);

/// The global memory block stays the caller's.
void MemoryImport(DicomImage& image, HostPointer handle, const std::string& type, const Information& information);

void ArrayImport(DicomImage& image, const Variant& array, const std::string& type, const Information& information);

void Paste(DicomImage& image);

}  // namespace halvane
