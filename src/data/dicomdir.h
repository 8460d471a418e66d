#pragma once

#include <string>

#include "data/dicom_data_set.h"

// A DICOMDIR keeps its records in one flat sequence and links them by their offsets in the file (PS3.3 F.3). Hosts see
// them as a tree of Children.

namespace halvane {

/// Builds the tree of a DICOMDIR that has just been read. After an error, what was linked before it stays.
void LinkDirectoryRecords(DicomDataSet& directory);

/// Rebuilds the record sequence and every offset from the tree, and writes the file. A tree that offsets cannot express
/// raises Error::BadDicomDirOffset before anything is changed.
void WriteDirectory(DicomDataSet& directory, const std::wstring& fileName);

}  // namespace halvane
