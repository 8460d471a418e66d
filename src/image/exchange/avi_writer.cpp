#include "image/exchange/avi_writer.h"

#include <cstring>
#include <string>

#include <vfw.h>

#include "frame/error.h"
#include "platform/long_path.h"
#include "platform/smart_ptr.h"
#include "platform/system_library.h"

namespace halvane {
namespace {

constexpr WORD OldestVersion = 0x010A;
constexpr DWORD MillisecondsPerSecond = 1000;
constexpr DWORD QualityPerPercent = 100;
constexpr FOURCC NoCompressor = mmioFOURCC(' ', ' ', ' ', ' ');
constexpr FOURCC ShowCompressor = mmioFOURCC('S', 'H', 'O', 'W');

/// The lengths in the file have 32 bits. This leaves room for its headers.
constexpr std::uint64_t LargestContent = UINT32_MAX - 0x10000;
/// A frame's chunk header, padding and index entry.
constexpr int FrameOverhead = 8 + 1 + 16;

void CheckStep(HRESULT result, const char* failure) {
    if (result != AVIERR_OK) {
        ThrowDicomError(Error::AviCreation, failure, result);
    }
}

/// Video for Windows is bound when the first video is written, not imported. An imported library is loaded with the
/// module, under the loader's lock, and this one brings the common controls, whose entry makes window classes there:
/// under Wine that stops for ever when another thread of the host makes its first window (as its first COM apartment
/// does) at the same moment. Once bound it stays, as an imported library would.
struct VideoForWindows {
    decltype(&VideoForWindowsVersion) version;
    decltype(&AVIFileInit) fileInit;
    decltype(&AVIFileExit) fileExit;
    decltype(&AVIFileOpenW) fileOpen;
    decltype(&AVIFileCreateStreamW) fileCreateStream;
    decltype(&AVIMakeCompressedStream) makeCompressedStream;
    decltype(&AVISaveOptions) saveOptions;
    decltype(&AVISaveOptionsFree) saveOptionsFree;
    decltype(&AVIStreamSetFormat) streamSetFormat;
    decltype(&AVIStreamWrite) streamWrite;
};

[[noreturn]] void ThrowBindingError(const std::string& failure) {
    ThrowDicomError(Error::AviCreation, failure, HRESULT_FROM_WIN32(GetLastError()));
}

/// Never freed: a module's libraries go when the process does, and freeing one as the module unloads runs its exit
/// under the loader's lock.
HMODULE LoadVideoLibrary(const wchar_t* name) {
    const HMODULE library = LoadSystemLibrary(name);
    if (!library) {
        ThrowBindingError(Format("Cannot load %s", std::wstring_view(name)));
    }
    return library;
}

template <class Function>
Function EntryPoint(HMODULE library, const char* name) {
    const FARPROC entry = GetProcAddress(library, name);
    if (!entry) {
        ThrowBindingError(Format("Video for Windows has no %s", name));
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(entry));
}

VideoForWindows BindVideoForWindows() {
    const HMODULE video = LoadVideoLibrary(L"msvfw32.dll");
    const HMODULE files = LoadVideoLibrary(L"avifil32.dll");
    return {
        .version = EntryPoint<decltype(&VideoForWindowsVersion)>(video, "VideoForWindowsVersion"),
        .fileInit = EntryPoint<decltype(&AVIFileInit)>(files, "AVIFileInit"),
        .fileExit = EntryPoint<decltype(&AVIFileExit)>(files, "AVIFileExit"),
        .fileOpen = EntryPoint<decltype(&AVIFileOpenW)>(files, "AVIFileOpenW"),
        .fileCreateStream = EntryPoint<decltype(&AVIFileCreateStreamW)>(files, "AVIFileCreateStreamW"),
        .makeCompressedStream = EntryPoint<decltype(&AVIMakeCompressedStream)>(files, "AVIMakeCompressedStream"),
        .saveOptions = EntryPoint<decltype(&AVISaveOptions)>(files, "AVISaveOptions"),
        .saveOptionsFree = EntryPoint<decltype(&AVISaveOptionsFree)>(files, "AVISaveOptionsFree"),
        .streamSetFormat = EntryPoint<decltype(&AVIStreamSetFormat)>(files, "AVIStreamSetFormat"),
        .streamWrite = EntryPoint<decltype(&AVIStreamWrite)>(files, "AVIStreamWrite"),
    };
}

/// A failed binding is tried again by the next video.
const VideoForWindows& Vfw() {
    static const VideoForWindows functions = BindVideoForWindows();
    return functions;
}

struct AviLibrary {
    AviLibrary() {
        if (const WORD version = HIWORD(Vfw().version()); version < OldestVersion) {
            ThrowDicomError(Error::AviCreation, "WriteAVI needs Video for Windows 1.1 or greater", version);
        }
        Vfw().fileInit();
    }
    ~AviLibrary() { Vfw().fileExit(); }
    AviLibrary(const AviLibrary&) = delete;
    AviLibrary& operator=(const AviLibrary&) = delete;
};

/// Owns what the dialog allocates.
struct CompressOptions : AVICOMPRESSOPTIONS {
    CompressOptions() : AVICOMPRESSOPTIONS{} {}
    ~CompressOptions() {
        AVICOMPRESSOPTIONS* self = this;
        Vfw().saveOptionsFree(1, &self);
    }
    CompressOptions(const CompressOptions&) = delete;
    CompressOptions& operator=(const CompressOptions&) = delete;

    void AskUser(IAVIStream* stream) {
        AVICOMPRESSOPTIONS* self = this;
        if (Vfw().saveOptions(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &stream, &self) != TRUE) {
            ThrowDicomError(Error::AviCreation, "AVISaveOptions failed", 0);
        }
    }
};

FOURCC ToFourCC(std::string code) {
    code.resize(sizeof(FOURCC), ' ');
    return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

void ShowCompressorCode(FOURCC handler) {
    std::string code(sizeof handler, ' ');
    std::memcpy(code.data(), &handler, sizeof handler);
    MessageBoxA(nullptr, Format("Chosen Compressor code is: %s", code).c_str(), "Halvane", MB_OK);
}

CInterfacePtr<IAVIStream> AddVideoStream(IAVIFile& file, const BITMAPINFOHEADER& header, int interval) {
    AVISTREAMINFOW info{.fccType = streamtypeVIDEO,
                        .dwScale = static_cast<DWORD>(interval),
                        .dwRate = MillisecondsPerSecond,
                        .dwSuggestedBufferSize = header.biSizeImage,
                        .rcFrame = {0, 0, header.biWidth, header.biHeight}};
    CInterfacePtr<IAVIStream> stream;
    CheckStep(Vfw().fileCreateStream(&file, stream.Receive(), &info), "Failed to create AVI stream");
    return stream;
}

/// The stream that takes the frames: a compressor in front of `stream`, or that itself. `options` has to outlive it.
CInterfacePtr<IAVIStream> Compress(IAVIStream& stream, const AviCompression& compression, CompressOptions& options) {
    const FOURCC handler = ToFourCC(compression.code);
    if (handler != NoCompressor) {
        options.fccType = streamtypeVIDEO;
        options.fccHandler = handler;
        options.dwQuality = static_cast<DWORD>(compression.quality) * QualityPerPercent;
        options.dwFlags = AVICOMPRESSF_VALID;
    } else if (!compression.showDialog) {
        return &stream;
    }
    if (compression.showDialog) {
        options.AskUser(&stream);
    }
    CInterfacePtr<IAVIStream> compressed;
    CheckStep(Vfw().makeCompressedStream(compressed.Receive(), &stream, &options, nullptr),
              "Failed to make compressed stream");
    if (handler == ShowCompressor) {
        ShowCompressorCode(options.fccHandler);
    }
    return compressed;
}

/// AVIFileOpenW is documented with no long form of a name. It opens the file with mmioOpen, which is documented to take
/// a name of at most this many characters, with its terminating null.
constexpr std::size_t LongestVideoFileName = 128;

std::wstring VideoFileName(const std::wstring& fileName) {
    try {
        return PlainPathName(fileName, LongestVideoFileName);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::AviCreation, "Failed to create AVI file", error.Result());
    }
}

}  // namespace

/// Each needs those before it.
struct AviWriter::Parts {
    AviLibrary library;
    CInterfacePtr<IAVIFile> file;
    CInterfacePtr<IAVIStream> stream;
    CompressOptions options;
    CInterfacePtr<IAVIStream> input;
};

AviWriter::AviWriter(const std::wstring& fileName, AviFormat format, int interval, const AviCompression& compression)
    : parts_(std::make_unique<Parts>()) {
    CheckStep(Vfw().fileOpen(parts_->file.Receive(), VideoFileName(fileName).c_str(), OF_CREATE | OF_WRITE, nullptr),
              "Failed to create AVI file");
    parts_->stream = AddVideoStream(*parts_->file, format.header, interval);
    parts_->input = Compress(*parts_->stream, compression, parts_->options);
    CheckStep(Vfw().streamSetFormat(parts_->input.Get(), 0, &format, static_cast<LONG>(format.ByteCount())),
              "Failed to set AVI format");
}

AviWriter::~AviWriter() = default;

void AviWriter::AddFrame(std::span<std::uint8_t> rows) {
    const LONG size = static_cast<LONG>(rows.size());
    LONG written = 0;
    const HRESULT result =
        fileSize_ + size + FrameOverhead > LargestContent
            ? AVIERR_FILEWRITE
            : Vfw().streamWrite(parts_->input.Get(), frameCount_++, 1, rows.data(), size, 0, nullptr, &written);
    CheckStep(result, "Error writing frames");
    fileSize_ += std::uint64_t{FrameOverhead} + written;
}

}  // namespace halvane
