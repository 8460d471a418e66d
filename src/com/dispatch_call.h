#pragma once

#include <optional>
#include <span>

#include "platform/variant.h"

namespace halvane {

/// Calls a member of somebody else's object. `arguments` are in the order of its parameters; those by reference stay
/// so. No value when the call fails, whose exception information is dropped.
std::optional<Variant> TryInvoke(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments = {});

/// The same, but a failure is thrown: the object's own error as a DispatchException, any other as SystemError.
Variant InvokeOrThrow(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments = {});

/// Frees the strings that a failed Invoke has left.
struct ExceptionInformation : EXCEPINFO {
    ExceptionInformation() : EXCEPINFO{} {}
    ~ExceptionInformation();
    ExceptionInformation(const ExceptionInformation&) = delete;
    ExceptionInformation& operator=(const ExceptionInformation&) = delete;
};

}  // namespace halvane
