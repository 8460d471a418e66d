/*
 * Puts the arguments of a dispatch call in the order of the member's parameters. MatchArguments
 * first finds the source of each parameter, and the constructor then makes a value for each
 * position, so sources_ and values_ share their indices. Failures leave as BadCall, with the index
 * of the host's argument where one is to blame.
 */
#include "com/arguments.h"

namespace halvane {
namespace {

/// For each parameter, the index of its argument. DISPPARAMS has the named arguments first, then the others last first.
std::vector<std::optional<UINT>> MatchArguments(const DISPPARAMS& call, std::size_t parameterCount, bool isAssignment) {
    if (call.cArgs > parameterCount || (isAssignment && call.cArgs == 0)) {
        throw BadCall{DISP_E_BADPARAMCOUNT};
    }
    std::vector<std::optional<UINT>> sources(parameterCount);
    for (UINT index = call.cArgs; index-- > 0;) {
        // With three arguments, none of them named, index 2 gets position 0 and index 0 gets
        // position 2. A negative DISPID turns into a huge position, which the range check below
        // refuses.
        std::size_t position = index < call.cNamedArgs ? call.rgdispidNamedArgs[index] : call.cArgs - 1 - index;
        // Not every host names the new value DISPID_PROPERTYPUT, but all of them put it first.
        if (isAssignment && index == 0) {
            position = parameterCount - 1;
        }
        if (position >= parameterCount || sources[position]) {
            throw BadCall{DISP_E_PARAMNOTFOUND, index};
        }
        sources[position] = index;
    }
    return sources;
}

}  // namespace

Arguments::Arguments(const DISPPARAMS& call, std::span<const TypeDescription> parameters, bool isAssignment)
    : passed_(call.rgvarg), sources_(MatchArguments(call, parameters.size(), isAssignment)) {
    static const Variant missing = Variant::Missing();
    values_.reserve(parameters.size());
    for (std::size_t position = 0; position < parameters.size(); ++position) {
        const std::optional<UINT> source = sources_[position];
        try {
            values_.emplace_back(source ? call.rgvarg[*source] : static_cast<const VARIANT&>(missing));
        } catch (const SystemError& error) {
            throw BadCall{error.Result(), source};
        }
        // An argument can be passed and still count as missing, so the source tells the two errors
        // apart.
        if (values_.back()->IsMissing() && !parameters[position].optional) {
            throw BadCall{source ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT, source};
        }
    }
}

void Arguments::ThrowMismatch(const SystemError& error, std::size_t position) const {
    throw BadCall{error.Result() == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH, sources_[position]};
}

}  // namespace halvane
