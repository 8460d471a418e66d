#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvane {

/// Each value is the number of the error that the module raises for it.
enum class CodecFault : std::uint16_t {
    InvalidJpegColourSpace = 2,
    RleSegmentCount = 61,
    EmptyJpegFile = 65,
    TooManyComponentsToEncode = 71,
    /// The stream's size, components or precision are not those of the frame.
    LayoutMismatch = 77,
    BogusDhtCounts = 202,
    BogusDhtIndex = 203,
    NotJpegFile = 205,
    BogusDriLength = 206,
    EmptyJpegImage = 207,
    UnsupportedJpegPrecision = 208,
    BogusSofLength = 209,
    BogusSosLength = 210,
    InvalidSosComponent = 211,
    DownsamplingUnsupported = 213,
    TooManyScanComponents = 214,
    UndefinedHuffmanTable = 215,
    CorruptJpegData = 216,
    JpegImageTooLarge = 219,
    Jpeg8Error = 300,
    Jpeg12Error = 302,
};

/// `what()` fills the placeholder of the error's message, where that has one.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(CodecFault fault, const std::string& detail = {}) : std::runtime_error(detail), fault_(fault) {}
    CodecFault Fault() const { return fault_; }

private:
    CodecFault fault_;
};

/// Told of damage that a decoder works around. May be empty.
using WarningSink = std::function<void(std::string_view)>;

}  // namespace halvane
