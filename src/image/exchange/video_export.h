#pragma once

#include <string>

#include "image/dicom_image.h"

namespace halvane {

/// Writes every `increment`th frame, as it is displayed at zoom 1 but without labels, to an AVI file. A range that the
/// image doesn't have is refused before the file is touched. For the last three arguments see AviCompression.
void WriteAVI(DicomImage& image, const std::wstring& fileName, long firstFrame, long lastFrame, long increment,
              const std::string& compressorCode, long quality, bool showDialog);

}  // namespace halvane
