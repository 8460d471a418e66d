/*
 * Runs an action and returns the fault of the CodecError it throws, or nothing if it completes;
 * other exceptions pass through.
 */
#pragma once

#include <functional>
#include <optional>

#include "codec/codec_error.h"

namespace halvane::test {

inline std::optional<CodecFault> FaultOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CodecError& error) {
        return error.Fault();
    }
    return std::nullopt;
}

}  // namespace halvane::test
