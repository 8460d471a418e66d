// Rewrites a DICOM file in another transfer syntax.
//
//     convert_file <input> <output> <transfer syntax UID>

#include "automation.h"

using namespace automation;

int wmain(int count, wchar_t** arguments) {
    if (count != 4) {
        Print(L"usage: convert_file <input> <output> <transfer syntax UID>");
        return EXIT_FAILURE;
    }
    return Run([=] {
        constexpr bool IsPart10 = true;

        const Value dataSet = Create(L"HalvaneVesk.DicomDataSets").Call(L"ReadFile", arguments[1]);
        dataSet.Call(L"WriteFile", arguments[2], IsPart10, arguments[3]);
    });
}
