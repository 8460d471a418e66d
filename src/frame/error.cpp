#include "frame/error.h"

#include "frame/log.h"
#include "frame/resource_string.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

constexpr std::uint32_t HelpContext = 0x150082;

std::uint16_t CodeOf(Error number) {
    return FirstErrorCode + static_cast<std::uint16_t>(number);
}

DCM_Exception FromSystem(std::string_view message) {
    constexpr std::size_t MaxLength = 98;
    return {Error::System, "System error message - " + std::string(message.substr(0, MaxLength))};
}

/// Whatever allocation failed, the host is told one number for it.
DCM_Exception FromOutOfMemory() {
    return {Error::MemoryLimitExceeded, ErrorMessage(Error::MemoryLimitExceeded)};
}

DCM_Exception FromUnknown(DWORD lastError, const std::source_location& handler) {
    const std::string_view path = handler.file_name();
    const std::string_view file = path.substr(path.find_last_of('/') + 1);
    const std::string detail = Format("%s : %i : %s", file, handler.line(), FormatSystemError(lastError));
    return {Error::System, Format(LoadSystemChoiceString(CodeOf(Error::Unspecified)), lastError, detail)};
}

}  // namespace

DCM_Exception::DCM_Exception(Error number, const std::string& description)
    : DispatchException(CodeOf(number), description, HelpContext) {}

Error DCM_Exception::Number() const {
    return static_cast<Error>(Code() - FirstErrorCode);
}

std::string ErrorMessage(Error number) {
    return LoadResString(CodeOf(number));
}

void ThrowDicomException(Error number, const std::string& message) {
    LogWrite(NoAssociation, LogLevel::Details, message);
    FlushLogFile();
    throw DCM_Exception(number, message);
}

void ThrowDicomErrorList(Error number, std::initializer_list<FormatArgument> arguments) {
    ThrowDicomException(number, FormatList(ErrorMessage(number), arguments));
}

void ThrowDicomErrorText(const std::string& text) {
    ThrowDicomException(Error::Text, text);
}

DCM_Exception CurrentDicomError(std::source_location handler) {
    const DWORD lastError = GetLastError();
    try {
        throw;
    } catch (const DCM_Exception& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return FromOutOfMemory();
    } catch (const SystemError& error) {
        return error.IsOutOfMemory() ? FromOutOfMemory() : FromSystem(error.what());
    } catch (const std::exception& error) {
        return FromSystem(error.what());
    } catch (...) {
        return FromUnknown(lastError, handler);
    }
}

DispatchException CurrentDispatchException() {
    try {
        throw;
    } catch (const DispatchException& error) {
        return error;
    } catch (...) {
        return CurrentDicomError();
    }
}

}  // namespace halvane
