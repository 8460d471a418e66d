// A library that a codec plug-in imports, shipped beside it and nowhere else.

#include <windows.h>

extern "C" __declspec(dllexport) BYTE PixelValue() {
    return 'B';
}
