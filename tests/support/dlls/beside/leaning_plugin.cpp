// A codec plug-in that imports a library of its own, which the system finds only in the plug-in's folder.

#include <type_traits>

#include "halvane_plugin.h"

extern "C" __declspec(dllimport) BYTE PixelValue();

extern "C" __declspec(dllexport) BOOL Fill(const BYTE*, BYTE* destination, DWORD, int columns, int rows, int, int, int,
                                           const char*, const char*, BOOL, IDispatch*, const char*) {
    for (int index = 0; index < columns * rows; ++index) {
        destination[index] = PixelValue();
    }
    return TRUE;
}
static_assert(std::is_same_v<decltype(&Fill), DecompressFunc>);
