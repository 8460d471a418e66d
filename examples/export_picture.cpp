// Saves a DICOM image as a picture, in its own window or in the one given.
//
//     export_picture <input> <output .bmp or .jpg> [<level> <width>]

#include "automation.h"

using namespace automation;

int wmain(int count, wchar_t** arguments) {
    if (count != 3 && count != 5) {
        Print(L"usage: export_picture <input> <output .bmp or .jpg> [<level> <width>]");
        return EXIT_FAILURE;
    }
    return Run([=] {
        constexpr wchar_t FormatByExtension[] = L"";

        const Value image = Create(L"HalvaneVesk.DicomGlobal").Call(L"ReadFile", arguments[1]);
        if (count == 5) {
            image.Put(L"Level", arguments[3]);
            image.Put(L"Width", arguments[4]);
        }
        image.Call(L"FileExport", arguments[2], FormatByExtension);
    });
}
