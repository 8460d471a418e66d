#pragma once

#include <optional>
#include <span>
#include <vector>

#include "com/automation_type.h"

namespace halvane {

/// A call that doesn't fit its member. Invoke returns `result` as it is, with no exception information.
struct BadCall {
    HRESULT result;
    /// The index in DISPPARAMS of the argument at fault.
    std::optional<UINT> argument = std::nullopt;
};

/// The arguments of one call in the order of the member's parameters, however the host passed them: by position or
/// name, by value or reference, or not at all. A property's new value is the last.
class Arguments {
public:
    /// Throws BadCall.
    Arguments(const DISPPARAMS& call, std::span<const TypeDescription> parameters, bool isAssignment);

    /// Throws BadCall when the argument cannot be converted.
    template <class T>
    decltype(auto) Get(std::size_t position) const {
        try {
            if constexpr (AutomationType<T>::description.byReference) {
                return AutomationType<T>::From(passed_[sources_[position].value()]);
            } else {
                return AutomationType<T>::From(*values_[position]);
            }
        } catch (const SystemError& error) {
            ThrowMismatch(error, position);
        }
    }

private:
    [[noreturn]] void ThrowMismatch(const SystemError& error, std::size_t position) const;

    const VARIANT* passed_;
    std::vector<std::optional<UINT>> sources_;
    std::vector<BorrowedVariant> values_;
};

}  // namespace halvane
