/* The entry points of Halvane's codec plug-ins and, at the end, of its import and export filters, for C and C++.
 *
 * A plug-in is a DLL of the module's own bitness. It is named by the text settings
 *
 *     <category>\<name>\DllName    the library, as LoadLibrary takes it; from a full path, with the libraries that
 *                                  it imports looked for in its own folder first
 *     <category>\<name>\Entry      the exported name of the codec entry
 *     <category>\<name>\Prepare    the exported name of a PrepareFunc (optional)
 *
 *     category      name                                  entry
 *     Decompress    the stored transfer syntax UID        DecompressFunc
 *     Compress      the target transfer syntax UID        CompressFunc
 *     Transcode     <stored UID>TO<target UID>            TranscodeFunc
 *
 * and takes the place of a built-in codec. The library may be unloaded after any call, and several threads may call it
 * at once. A processor fault or an exception that an entry leaves unhandled fails the call that used the plug-in with
 * an error (1097 for a fault), once the library's frames are unwound; after a fault the library stays loaded until the
 * process ends.
 *
 * Every buffer belongs to the caller, and a source may be read-only memory. A native frame has columns x rows x samples
 * little-endian samples of (bitsAllocated + 7) / 8 bytes: interleaved, or in planes when `planar` is 1. `attributes`
 * is the DicomAttributes object of the data set, which an entry may read and change but must not keep.
 */
#ifndef HALVANE_PLUGIN_H
#define HALVANE_PLUGIN_H

#include <windows.h>

#include <oaidl.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { HalvanePhotometricSize = 20, HalvaneDerivationSize = 128 };

/* Fills one native frame, which arrives cleared. `creator` is the Implementation Class UID of the data set's writer,
 * or "". The result is ignored. */
typedef BOOL(__cdecl* DecompressFunc)(const BYTE* source, BYTE* destination, DWORD sourceLength, int columns, int rows,
                                      int samples, int planar, int bitsAllocated, const char* transferSyntax,
                                      const char* photometric, BOOL isSigned, IDispatch* attributes,
                                      const char* creator);

/* Compresses one native frame and returns the number of bytes written, which may be odd. `capacity` is one and a half
 * times the frame's size. `quality` is what the host gave for the syntax, or empty. */
typedef int(__cdecl* CompressFunc)(const BYTE* source, BYTE* destination, DWORD capacity, int columns, int rows,
                                   int samples, int planar, int bitsAllocated, const char* transferSyntax,
                                   const char* photometric, BOOL isSigned, IDispatch* attributes, VARIANT quality);

/* Turns one compressed frame into another and returns the number of bytes written. The destination holds one and a
 * half times the size of a native frame. */
typedef int(__cdecl* TranscodeFunc)(const BYTE* source, BYTE* destination, DWORD sourceLength, int columns, int rows,
                                    int samples, int planar, int bitsAllocated, const char* sourceSyntax,
                                    const char* targetSyntax, const char* photometric, BOOL isSigned,
                                    IDispatch* attributes, VARIANT quality);

/* Called once for a data set, before its frames are compressed or transcoded. `firstFrame` is compressed when `raw` is
 * 1, and native otherwise. An entry that leaves the four outputs alone asks for nothing:
 *
 *     newPhotometric    "RGB" or "MONO..." to be given frames in that model (HalvanePhotometricSize bytes)
 *     derivation        marks the conversion as lossy, and becomes Derivation Description (HalvaneDerivationSize bytes)
 *     offset, scale     to be given v x scale + offset in place of each stored value v
 */
typedef void(__cdecl* PrepareFunc)(const char* sourceSyntax, const char* targetSyntax, const char* photometric,
                                   IDispatch* attributes, VARIANT quality, char* newPhotometric, char* derivation,
                                   float* offset, float* scale, BOOL raw, const BYTE* firstFrame);

/* A filter is named by the same settings, with a format in upper case ("PNG") as the name:
 *
 *     category        entry
 *     FileExport      FileFilterFunc
 *     FileImport      FileFilterFunc
 *     MemoryExport    MemoryExportFunc, which also serves ArrayExport, and FileExport when that has no filter
 *     MemoryImport    MemoryImportFunc, which also serves ArrayImport, and FileImport when that has no filter
 *
 * It takes the place of a built-in format, and is loaded for one call. `image` is the DicomImage, which an entry must
 * not keep, and `information` is the host's Information argument. To fail, an entry points `*errorText` at a text that
 * stays valid until the library is unloaded.
 */
typedef void(__cdecl* FileFilterFunc)(IDispatch* image, const char* fileName, const char* format, VARIANT* information,
                                      const char** errorText);

/* Returns a global memory block of `*length` bytes, which the caller frees. */
typedef HGLOBAL(__cdecl* MemoryExportFunc)(IDispatch* image, const char* format, VARIANT* information,
                                           const char** errorText, long* length);

/* The block stays the caller's. */
typedef void(__cdecl* MemoryImportFunc)(IDispatch* image, HGLOBAL block, const char* format, VARIANT* information,
                                        const char** errorText);

#ifdef __cplusplus
}
#endif

#endif
