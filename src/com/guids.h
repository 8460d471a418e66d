/*
 * Derives the ids of the type library and of its classes, interfaces and event interfaces from one
 * base, so that a class needs only a number. Kind and number go into the GUID's first field; the
 * rest is common to all.
 */
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace halvane {

/// Compiled hosts and saved forms hold the GUIDs made from these numbers: never change or reuse one.
enum class ClassNumber : std::uint8_t {
    None = 0,
    DicomGlobal = 1,
    DicomAttribute = 2,
    DicomAttributes = 3,
    DicomDataSet = 4,
    DicomDataSets = 5,
    DicomImage = 6,
    DicomImages = 7,
    DicomLabel = 8,
    DicomLabels = 9,
    DicomConnection = 10,
    DicomConnections = 11,
    DicomContext = 12,
    DicomContexts = 13,
    DicomQuery = 14,
    DicomServer = 15,
    DicomPrint = 16,
    DicomViewer = 17,
    DicomLog = 18,
    ViewerPropPage = 19,
    DicomLogPropPage = 20,
    DirectShowFilter = 21,
};

enum class GuidKind : std::uint8_t { TypeLibrary = 0, Class = 1, Interface = 2, Events = 3 };

constexpr GUID MakeGuid(GuidKind kind, ClassNumber number) {
    // The number fills the low byte and the kind the bits above, so no two pairs collide:
    // Interface (2) of DicomImage (6) is 0x206, which makes the first field 0x6C1D7206.
    const unsigned long serial = static_cast<unsigned>(kind) << 8 | static_cast<unsigned>(number);
    return {0x6C1D7000 + serial, 0x52A9, 0x4E3B, {0x9D, 0x47, 0xB8, 0x0E, 0x31, 0xF6, 0xC5, 0x7A}};
}

inline constexpr GUID TypeLibraryId = MakeGuid(GuidKind::TypeLibrary, ClassNumber::None);
inline constexpr WORD TypeLibraryMajorVersion = 4;
inline constexpr WORD TypeLibraryMinorVersion = 2;

}  // namespace halvane
