#pragma once

#include <source_location>
#include <string>

#include "com/dispatch_exception.h"
#include "frame/error_numbers.h"
#include "platform/format.h"

namespace halvane {

constexpr std::uint16_t FirstErrorCode = 1000;

/// The module's one exception type. Error n reaches the client as code 1000 + n.
class DCM_Exception : public DispatchException {
public:
    DCM_Exception(Error number, const std::string& description);
    Error Number() const;
};

/// The error's message in the configured language, with its placeholders.
std::string ErrorMessage(Error number);

/// Logs the message, flushes the log and throws.
[[noreturn]] void ThrowDicomException(Error number, const std::string& message);

[[noreturn]] void ThrowDicomErrorList(Error number, std::initializer_list<FormatArgument> arguments);

/// The arguments fill the placeholders of the error's message.
template <class... Arguments>
[[noreturn]] void ThrowDicomError(Error number, const Arguments&... arguments) {
    ThrowDicomErrorList(number, {FormatArgument(arguments)...});
}

[[noreturn]] void ThrowDicomErrorText(const std::string& text);

template <class... Arguments>
[[noreturn]] void ThrowDicomErrorFormat(std::string_view format, const Arguments&... arguments) {
    ThrowDicomErrorText(Format(format, arguments...));
}

/// Inside a `catch`: the exception being handled as a numbered error. One of the module's stays as it is, any other
/// becomes Error::System. Invoke does this for every member, so only code that needs the text or number calls it.
DCM_Exception CurrentDicomError(std::source_location handler = std::source_location::current());

}  // namespace halvane
