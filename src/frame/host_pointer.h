#pragma once

#include <cstdint>
#include <type_traits>

#include "com/automation_type.h"
#include "frame/consent.h"

namespace halvane {

/// An address or a global memory handle: `long` in the 32-bit module, a 64-bit number in the other. In safe mode none
/// comes in and none goes out.
struct HostPointer {
    void* address = nullptr;
};

template <>
struct AutomationType<HostPointer> {
    using Number = std::conditional_t<sizeof(void*) == sizeof(long), long, std::int64_t>;

    static constexpr TypeDescription description{.type = VT_INT_PTR};

    static HostPointer From(const Variant& value) {
        RefuseInSafeMode();
        return {reinterpret_cast<void*>(value.As<Number>())};
    }

    static Variant To(HostPointer value) {
        RefuseInSafeMode();
        return reinterpret_cast<Number>(value.address);
    }
};

}  // namespace halvane
