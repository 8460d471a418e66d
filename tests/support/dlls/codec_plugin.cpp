// A codec plug-in, built from the public header alone.

#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "halvane_plugin.h"

/// Adds one to each byte of the source, and writes the other arguments behind them as text.
extern "C" __declspec(dllexport) BOOL
    Describe(const BYTE* source, BYTE* destination, DWORD sourceLength, int columns, int rows, int samples, int planar,
             int bitsAllocated, const char* transferSyntax, const char* photometric, BOOL isSigned,
             IDispatch* attributes, const char* creator) {
    for (DWORD index = 0; index < sourceLength; ++index) {
        destination[index] = source[index] + 1;
    }
    wchar_t count[] = L"Count";
    LPOLESTR name = count;
    DISPID member = DISPID_UNKNOWN;
    DISPPARAMS none{};
    VARIANT elements{};
    attributes->GetIDsOfNames(IID_NULL, &name, 1, 0, &member);
    attributes->Invoke(member, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &elements, nullptr, nullptr);
    std::snprintf(reinterpret_cast<char*>(destination + sourceLength), columns * rows - sourceLength,
                  " %ix%ix%i planar=%i bits=%i %s %s signed=%i elements=%i %s", columns, rows, samples, planar,
                  bitsAllocated, transferSyntax, photometric, isSigned, elements.iVal, creator);
    return TRUE;
}
static_assert(std::is_same_v<decltype(&Describe), DecompressFunc>);

extern "C" __declspec(dllexport) BOOL
    Fail(const BYTE*, BYTE*, DWORD, int, int, int, int, int, const char*, const char*, BOOL, IDispatch*, const char*) {
    throw std::runtime_error("No licence");
}
