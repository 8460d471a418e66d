#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/geometry.h"

namespace halvane {

struct AviCompression {
    /// The compressor's four characters; blank for none. "SHOW" tells the user the code of the one chosen.
    std::string code;
    /// In per cent.
    long quality = 0;
    /// Lets the user choose.
    bool showDialog = false;
};

/// A bitmap's header and colour table, which all the frames of a video share.
struct AviFormat {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];

    std::size_t ByteCount() const { return sizeof header + header.biClrUsed * sizeof(RGBQUAD); }
};

/// A new AVI file with one video stream, written through Video for Windows. It is complete once the writer has gone.
/// Failures raise Error::AviCreation.
class AviWriter {
public:
    /// `interval` is the time for which each frame is shown, in milliseconds.
    AviWriter(const std::wstring& fileName, AviFormat format, int interval, const AviCompression& compression);
    ~AviWriter();

    void AddFrame(std::span<std::uint8_t> rows);

private:
    struct Parts;

    std::unique_ptr<Parts> parts_;
    LONG frameCount_ = 0;
    std::uint64_t fileSize_ = 0;
};

}  // namespace halvane
