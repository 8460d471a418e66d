/*
 * Holds the remarks that the reference page prints below a class's tables, as a constant table of
 * class, member and text. `WriteNotes` in pages.cpp goes through it once for each class and picks
 * the rows whose class name matches. Texts that serve several members are constants of their own
 * above the table. They are Markdown and reach the page without escaping, so backticks and links
 * work, and a stray special character would too.
 */
#include "notes.h"

namespace halvane {
namespace {

// Stands under both `Add` and `AddExplicit`, so it must hold for either. In the longer example
// `Empty` takes up index 0, which moves the six values to 1 to 6; without it the first of them is
// lost and five remain.
constexpr char OneBasedValue[] =
    "An array is read from index 1: an element at index 0 is left out. A VBScript `Array(1, 0, 0, 0, 1, 0)` starts "
    "at 0 and so stores five values; write `Array(Empty, 1, 0, 0, 0, 1, 0)`, or `Dim v(6)` and fill `v(1)` to `v(6)`. "
    "For an element of one value, `Array(\"a\", \"b\")` is one value from index 1 and stores \"b\" without an error; "
    "two values from index 1 raise 1018.";

// Shared by the three export members, so it must not speak of a file or of an array alone. The
// link is relative to the folder of the finished page.
constexpr char ExchangeInformation[] =
    "`Information`: for `JPEG` the quality, 1 to 100, or 95 when it is left out; a built-in `BMP` ignores it. A "
    "[plug-in](plugins.md) for the type is given it as it is.";

// Comes second under both members that use it, after the note on arrays, as the table lists them
// in that order.
constexpr char SequenceValue[] =
    "A `DicomDataSets` given as `Value` makes a sequence of its data sets, for a tag that the dictionary gives the VR "
    "SQ, or with `AddExplicit` and \"SQ\". A new `DicomDataSets` with nothing added to it makes an empty sequence.";

// Belongs to an event, not to a method or property. The check in `WriteNotes` accepts those too,
// as it looks through a class's events as well.
constexpr char AssociationClosed[] =
    "Fired only when the setting `DisableAssociationClosed` is 0, and only when the association ends with a release: "
    "after an abort or a lost connection nothing is fired.";

// Class and member must be spelt as in the type library, case included: a member that its class
// lacks ends the run with an error. Notes of one class are printed in the order given here, and a
// member may have several. The order of the classes among themselves has no effect, as the page
// follows the library. Each text becomes one list item, so it should hold no blank line, which
// would end the item.
constexpr ReferenceNote Notes[] = {
    {"DicomAttributes", "Add", OneBasedValue},
    {"DicomAttributes", "Add", SequenceValue},
    {"DicomAttributes", "AddExplicit", OneBasedValue},
    {"DicomAttributes", "AddExplicit", SequenceValue},
    {"DicomDataSet", "AddToDirectory",
     "Adds the records only. It writes neither the image, which the host writes to `Path` below the DICOMDIR's folder "
     "in `TransferSyntax` (with `WriteFile`), nor the DICOMDIR, which `WriteDirectory` writes. Images without a "
     "Patient ID, or whose IDs differ only in case, share a PATIENT record only where their Patient's Name and "
     "Patient's Birth Date agree. The records name the instance that such a file holds: in a lossy syntax that is a "
     "copy with a SOP Instance UID of its own, unless `ChangeLossyUIDs` is off, which every copy of the image in that "
     "syntax has until the image changes. Add an image again once it has changed."},
    {"DicomDataSet", "WriteFile",
     "The offsets of a DICOMDIR move with its records. One that names no record, as in a damaged file that "
     "`ReadDirectory` refuses, raises 1053, and so does one whose record has been taken out of the Directory Record "
     "Sequence (0004,1220): to leave records out, remove them from `Children` and write with `WriteDirectory`."},
    {"DicomDataSets", "Add",
     "Adds a `DicomDataSet` itself, not a copy. For a `DicomImage` it adds a new `DicomDataSet` over the image's data: "
     "a change through either is seen through the other. `IndexOf` finds a data set by its data too, so `IndexOf` of "
     "the image finds the one that was added for it."},
    {"DicomImage", "Pixels",
     "A new value is read from index 1 in each of its dimensions (columns, rows, frames): what lies at index 0 is left "
     "out. What `Pixels` gives starts at 1, so it can be given back as it is."},
    {"DicomImage", "Blt",
     "Writes into this image's own pixels, which must be uncompressed and held in memory: for an image read from a "
     "file or received compressed, call `DecompressAll` first, or `Blt` raises an error."},
    {"DicomImage", "FileExport",
     "An empty `Type` takes the format from the name's extension, such as .bmp, .jpg or .jpeg, or that of a "
     "[plug-in](plugins.md)."},
    {"DicomImage", "FileExport", ExchangeInformation},
    {"DicomImage", "Frame",
     "Past the last frame it wraps round: of 10 frames, 12 shows the second. 0 is taken too, but there is no frame 0, "
     "and the image then shows error 1082 in its cell."},
    {"DicomImage", "MemoryExport", ExchangeInformation},
    {"DicomImage", "ArrayExport", ExchangeInformation},
    {"DicomImages", "Add",
     "Adds a new image that shares the data set of the image or data set given: attributes and pixels changed through "
     "one are changed in the other. From an image it takes the display state (window, zoom, labels and the like), "
     "which is then its own. `IndexOf` of an image that is no member gives the first member over the same data set, "
     "so `IndexOf` of the image given finds the new one."},
    {"DicomLabel", "ROIMean",
     "`ROIValues` and the statistics made from it, `ROIMean`, `ROIMin`, `ROIMax` and `ROIStandardDeviation`, raise "
     "1412 for an image that is not grey (MONOCHROME1 or MONOCHROME2), such as an RGB or palette colour one. "
     "`ROILength` and `ROIArea` measure any image."},
    {"DicomLabel", "Points",
     "Takes only an array of 16-bit integers (`Integer`), which scripts cannot make: a script gives the points one by "
     "one with `AddPoint`."},
    {"DicomServer", "AssociationClosed", AssociationClosed},
    {"DicomViewerVesk", "AssociationClosed", AssociationClosed},
    {"DicomViewerVesk", "CellSpacing", "Above 20, the viewer sets it to 0 when it next draws."},
};

}  // namespace

// The span looks into a constant array that lives as long as the program, so callers may keep it
// and free nothing.
std::span<const ReferenceNote> ReferenceNotes() {
    return Notes;
}

}  // namespace halvane
