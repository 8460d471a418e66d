// A codec plug-in that imports a library of its own, which the system finds only in the plug-in's folder. Two of its
// entries fault outside its own code: in that library, and in the C runtime.

#include <cstring>
#include <type_traits>

#include "halvane_plugin.h"

extern "C" __declspec(dllimport) BYTE PixelValue();
extern "C" __declspec(dllimport) BYTE PixelValueAt(const BYTE* value);

namespace {

const BYTE* volatile nowhere = nullptr;
const char* volatile noText = nullptr;

}  // namespace

extern "C" __declspec(dllexport) BOOL Fill(const BYTE*, BYTE* destination, DWORD, int columns, int rows, int, int, int,
                                           const char*, const char*, BOOL, IDispatch*, const char*) {
    for (int index = 0; index < columns * rows; ++index) {
        destination[index] = PixelValue();
    }
    return TRUE;
}
static_assert(std::is_same_v<decltype(&Fill), DecompressFunc>);

extern "C" __declspec(dllexport) BOOL FillFromNowhere(const BYTE*, BYTE* destination, DWORD, int, int, int, int, int,
                                                      const char*, const char*, BOOL, IDispatch*, const char*) {
    destination[0] = PixelValueAt(nowhere);
    return TRUE;
}
static_assert(std::is_same_v<decltype(&FillFromNowhere), DecompressFunc>);

extern "C" __declspec(dllexport) BOOL
    FillWithLengthOfNothing(const BYTE*, BYTE* destination, DWORD, int, int, int, int, int, const char*, const char*,
                            BOOL, IDispatch*, const char*) {
    destination[0] = static_cast<BYTE>(std::strlen(noText));
    return TRUE;
}
static_assert(std::is_same_v<decltype(&FillWithLengthOfNothing), DecompressFunc>);
