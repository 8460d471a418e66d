#include "module/class_table.h"

#include "module/dicom_global.h"

namespace halvane {
namespace {

template <class T>
CDispPtr<DispatchObject> Create() {
    return Make<T>();
}

/// A class that hosts create by its ProgID or through CreateNewObject.
template <class T>
constexpr ClassEntry Creatable(const wchar_t* progId) {
    return {.describe = &T::Class, .progId = progId, .create = &Create<T>, .creatableByName = true};
}

constexpr ClassEntry Classes[] = {
    Creatable<DicomGlobal>(L"HalvaneVesk.DicomGlobal"),
};

}  // namespace

std::span<const ClassEntry> ClassTable() {
    return Classes;
}

}  // namespace halvane
