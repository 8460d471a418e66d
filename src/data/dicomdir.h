#pragma once

#include <functional>
#include <string>

#include "data/dicom_data_set.h"
#include "data/message_writer.h"

// A DICOMDIR keeps its records in one flat sequence and links them by their offsets in the file (PS3.3 F.3). Hosts see
// them as a tree of Children.

namespace halvane {

/// Builds the tree of a DICOMDIR that has just been read. After an error, what was linked before it stays.
void LinkDirectoryRecords(DicomDataSet& directory);

/// Rebuilds the record sequence and every offset from the tree, and writes the file. A tree that offsets cannot express
/// raises Error::BadDicomDirOffset before anything is changed.
void WriteDirectory(DicomDataSet& directory, const std::wstring& fileName);

/// Writes a data set, telling `onItem` where its items go.
using ItemWrite = std::function<void(CMessage& dataSet, const ItemPositions& onItem)>;

/// Writes a data set that holds a directory's records, where the records may go elsewhere than they were: a copy in
/// which every offset follows its record goes first to `count`, which writes to a counting store, and then to `write`.
/// An offset names a record by the place that it had when it was read, or last written with its directory, in the
/// layout that the offset's own data set refers to; one that names no record, or whose record has gone from the
/// sequence, or that could name a record of another file, or records of two, raises Error::BadDicomDirOffset. Returns
/// false, having written nothing, when no record has had a place.
bool WriteMovedDirectory(const CMessage& directory, const ItemWrite& count, const ItemWrite& write);

}  // namespace halvane
