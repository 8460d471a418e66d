// A codec plug-in, built from the public header alone.

#include <algorithm>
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
#ifdef _WIN64
    throw std::runtime_error("No licence");
#else
    // This compiler's 32-bit unwinder cannot leave a library that has a runtime of its own. Another compiler's C++
    // exception is a structured exception with a code of its own, as this is.
    constexpr DWORD OtherCompilersException = 0xE06D7363;
    RaiseException(OtherCompilersException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return FALSE;
#endif
}

/// Asks for doubled values, and calls that lossy.
extern "C" __declspec(dllexport) void Double(const char* sourceSyntax, const char*, const char* photometric, IDispatch*,
                                             VARIANT quality, char*, char* derivation, float*, float* scale, BOOL raw,
                                             const BYTE* firstFrame) {
    std::snprintf(derivation, HalvaneDerivationSize, "%s %s quality=%i raw=%i first=%i", sourceSyntax, photometric,
                  quality.iVal, raw, firstFrame[0]);
    *scale = 2;
}
static_assert(std::is_same_v<decltype(&Double), PrepareFunc>);

/// Keeps the first three bytes, and claims as many as the quality says.
extern "C" __declspec(dllexport) int Shorten(const BYTE* source, BYTE* destination, DWORD, int, int, int, int, int,
                                             const char*, const char*, BOOL, IDispatch*, VARIANT quality) {
    std::copy_n(source, 3, destination);
    return quality.iVal;
}
static_assert(std::is_same_v<decltype(&Shorten), CompressFunc>);

extern "C" __declspec(dllexport) int Reverse(const BYTE* source, BYTE* destination, DWORD sourceLength, int, int, int,
                                             int, int, const char*, const char*, const char*, BOOL, IDispatch*,
                                             VARIANT) {
    std::reverse_copy(source, source + sourceLength, destination);
    return static_cast<int>(sourceLength);
}
static_assert(std::is_same_v<decltype(&Reverse), TranscodeFunc>);
