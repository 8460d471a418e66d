#pragma once

#include "data/dicom_data_set.h"

namespace halvane {

/// An argument that is declared as a data set, but has not been checked to be one.
struct UncheckedDataSet {
    CInterfacePtr<IUnknown> object;
};

template <>
struct AutomationType<UncheckedDataSet> {
    static constexpr TypeDescription description = AutomationType<CDispPtr<DicomDataSet>>::description;
    static UncheckedDataSet From(const Variant& value) { return {value.Object()}; }
};

}  // namespace halvane
