// Data sets and images from a C++ host without a window. Register the module first: regsvr32 Halvane.ocx
//
//     tour [CT image]

#include <filesystem>

#include "automation.h"

using namespace automation;

namespace {

// Both calls ask for the same error number, so the two lines printed differ by the language alone.
// The setting is made on the global object, and nothing later in the tour sets it back from
// English.
void ShowLanguages(const Value& global) {
    constexpr int InvalidObjectType = 83;
    constexpr int German = 1031;
    constexpr int English = 2057;

    global.Put(L"RegWord", L"Language", German);
    Print(L"Error 83 in German:  " + global.Call(L"ErrorString", InvalidObjectType).Text());
    global.Put(L"RegWord", L"Language", English);
    Print(L"Error 83 in English: " + global.Call(L"ErrorString", InvalidObjectType).Text());
}

void ShowDataSet() {
    constexpr bool IsPart10 = true;

    const Value dataSets = Create(L"HalvaneVesk.DicomDataSets");
    const Value written = dataSets.Call(L"AddNew");
    written.Put(L"SOPClass", L"1.2.840.10008.5.1.4.1.1.7");
    written.Put(L"InstanceUID", L"1.2.3.4");
    written.Put(L"Name", L"Doe^Jane");
    written.Get(L"Attributes").Call(L"Add", 0x0008, 0x0060, L"OT");

    // The data set goes to an array in memory and back, so what is printed below comes from the
    // copy that was read, not from the object that was filled in.
    const Value read = dataSets.Call(L"ReadArray", written.Call(L"WriteArray", IsPart10));
    const Value attributes = read.Get(L"Attributes");
    // ItemByIndex is counted from 1 here, hence the inclusive bound.
    for (long index = 1; index <= attributes.Get(L"Count").Number(); ++index) {
        const Value attribute = attributes.Get(L"ItemByIndex", index);
        Print(attribute.Get(L"Description").Text() + L": " + attribute.Get(L"Value").Text());
    }
}

/// Leaves its files in the current folder.
void ShowImage(const std::wstring& fileName) {
    constexpr bool IsPart10 = true;
    constexpr wchar_t LosslessJpeg[] = L"1.2.840.10008.1.2.4.70";

    const Value images = Create(L"HalvaneVesk.DicomImages");
    const Value original = images.Call(L"ReadFile", fileName);
    Print(L"Read " + original.Get(L"SizeX").Text() + L" x " + original.Get(L"SizeY").Text() + L" pixels of " +
          original.Get(L"Name").Text());

    original.Call(L"WriteFile", L"compressed.dcm", IsPart10, LosslessJpeg);
    Print(L"Wrote compressed.dcm: " + std::to_wstring(std::filesystem::file_size(L"compressed.dcm")) + L" bytes from " +
          std::to_wstring(std::filesystem::file_size(fileName)));

    // The exports start from the compressed file rather than from `original`, so they also show
    // that it can be read back. The window is set before them: level 40 and width 400 cover values
    // from about -160 to 240.
    const Value image = images.Call(L"ReadFile", L"compressed.dcm");
    image.Put(L"Level", 40);
    image.Put(L"Width", 400);
    image.Call(L"FileExport", L"soft-tissue.bmp", L"BMP");
    image.Call(L"FileExport", L"soft-tissue.jpg", L"JPEG", 90);
    Print(L"Wrote soft-tissue.bmp and soft-tissue.jpg at level 40 and width 400");
}

void Tour(const wchar_t* imageFile) {
    const Value global = Create(L"HalvaneVesk.DicomGlobal");
    Print(L"Halvane " + global.Get(L"Version").Text());
    ShowLanguages(global);
    ShowDataSet();
    if (imageFile) {
        ShowImage(imageFile);
    }
}

}  // namespace

// The first argument is the program's own name. Without a second one the image part is skipped,
// and further ones are ignored.
int wmain(int count, wchar_t** arguments) {
    return Run([=] { Tour(count > 1 ? arguments[1] : nullptr); });
}
