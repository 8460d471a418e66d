#pragma once

#include "codec/codec_error.h"
#include "frame/error.h"

namespace halvane {

/// Raises the numbered error for what a codec has thrown.
[[noreturn]] inline void ThrowCodecFault(const CodecError& error) {
    ThrowDicomError(static_cast<Error>(error.Fault()), std::string_view(error.what()));
}

}  // namespace halvane
