// A library that a codec plug-in imports, shipped beside it and nowhere else.

#include <windows.h>

extern "C" __declspec(dllexport) BYTE PixelValue() {
    return 'B';
}

/// Reads the value from where `value` points, which a careless caller may leave null.
extern "C" __declspec(dllexport) BYTE PixelValueAt(const BYTE* value) {
    return *value;
}
