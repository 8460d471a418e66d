// Import and export filters, built from the public header alone.

#include <cstdio>
#include <type_traits>

#include "halvane_plugin.h"

/// Fails with its arguments as the error text, unless `information` is left out.
extern "C" __declspec(dllexport) void TellFile(IDispatch*, const char* fileName, const char* format,
                                               VARIANT* information, const char** errorText) {
    static char text[MAX_PATH];
    if (information->vt != VT_ERROR) {
        std::snprintf(text, sizeof text, "%s %s %li", fileName, format, information->lVal);
        *errorText = text;
    }
}
static_assert(std::is_same_v<decltype(&TellFile), FileFilterFunc>);

extern "C" __declspec(dllexport) void TellBlock(IDispatch* image, HGLOBAL block, const char* format,
                                                VARIANT* information, const char** errorText) {
    TellFile(image, static_cast<const char*>(GlobalLock(block)), format, information, errorText);
    GlobalUnlock(block);
}
static_assert(std::is_same_v<decltype(&TellBlock), MemoryImportFunc>);

/// The picture is the format's name, and `information` the length that is claimed for it.
extern "C" __declspec(dllexport) HGLOBAL
    ExportName(IDispatch*, const char* format, VARIANT* information, const char**, long* length) {
    *length = information->lVal;
    return lstrcpyA(static_cast<char*>(GlobalAlloc(GMEM_FIXED, lstrlenA(format) + 1)), format);
}
static_assert(std::is_same_v<decltype(&ExportName), MemoryExportFunc>);
