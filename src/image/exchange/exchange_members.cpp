/*
 * Builds the table that publishes the import and export functions as members of an image, each
 * with its number, name, parameter names and help text. The work is done in the functions that the
 * entries point to; only the JPEG property needs an adapter here.
 */
#include "image/exchange/picture_export.h"
#include "image/exchange/picture_import.h"
#include "image/exchange/video_export.h"
#include "image/image_members.h"

namespace halvane {
namespace {

// The quality travels as the Information argument, where ToJpeg picks it up. As this is a plain
// ArrayExport, a filter set up for "JPEG" goes before the built-in encoder.
Variant Jpeg(DicomImage& image, short quality) {
    return ArrayExport(image, "JPEG", quality);
}

}  // namespace

// Parameter names follow the order of the function's parameters after the image, as Type,
// Information and Length do for MemoryExport.
std::vector<Member> ExchangeMembers() {
    return {
        Method<&FileImport>(25, "FileImport", {"FileName", "Type", "Information"},
                            "Replaces the pixels with a picture file"),
        Method<&FileExport>(26, "FileExport", {"FileName", "Type", "Information"},
                            "Writes the image, as it is displayed, to a picture file"),
        Method<&Paste>(28, "Paste", "Replaces the pixels with the bitmap on the clipboard"),
        Method<&Copy>(29, "Copy", "Puts the image, as it is displayed, on the clipboard"),
        Get<&Jpeg>(33, "JPEG", {"Quality"}, "The image, as it is displayed, as the bytes of a JPEG file"),
        Method<&WriteAVI>(
            208, "WriteAVI",
            {"FileName", "FirstFrame", "LastFrame", "Increment", "CompressorCode", "Quality", "ShowDialog"},
            "Writes a range of frames, as they are displayed, to an AVI file"),
        Method<&MemoryExport>(218, "MemoryExport", {"Type", "Information", "Length"},
                              "Returns a picture in a global memory block, which the caller frees"),
        Method<&MemoryImport>(219, "MemoryImport", {"Handle", "Type", "Information"},
                              "Replaces the pixels with a picture in a global memory block"),
        Method<&ArrayExport>(701, "ArrayExport", {"Type", "Information"}, "Returns a picture as an array of bytes"),
        Method<&ArrayImport>(702, "ArrayImport", {"Array", "Type", "Information"},
                             "Replaces the pixels with a picture in an array of bytes"),
    };
}

}  // namespace halvane
