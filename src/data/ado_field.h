#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace halvane {

/// The `Field` interface of ADO 1.5, which every later version keeps, as far as the last slot that we call. MinGW's
/// header of it does not compile as C++.
struct IAdoField : IDispatch {
    static constexpr IID Id{0x00000505, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

    STDMETHOD(get_Properties)(IDispatch** properties) = 0;
    /// Most versions store only the low 32 bits.
    STDMETHOD(get_ActualSize)(std::int64_t* size) = 0;
    STDMETHOD(get_Attributes)(long* attributes) = 0;
    STDMETHOD(get_DefinedSize)(std::int64_t* size) = 0;
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(get_Type)(long* type) = 0;
    STDMETHOD(get_Value)(VARIANT* value) = 0;
    STDMETHOD(put_Value)(VARIANT value) = 0;
    STDMETHOD(get_Precision)(BYTE* precision) = 0;
    STDMETHOD(get_NumericScale)(BYTE* scale) = 0;
    STDMETHOD(AppendChunk)(VARIANT chunk) = 0;
    STDMETHOD(GetChunk)(long count, VARIANT* chunk) = 0;
};

}  // namespace halvane
