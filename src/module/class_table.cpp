#include "module/class_table.h"

#include "data/dicom_attribute.h"
#include "data/dicom_attributes.h"
#include "data/dicom_data_sets.h"
#include "image/dicom_images.h"
#include "image/labels/dicom_labels.h"
#include "module/dicom_global.h"
#include "net/dicom_connections.h"
#include "net/dicom_context.h"
#include "net/dicom_contexts.h"
#include "net/dicom_print.h"
#include "net/dicom_query.h"
#include "net/dicom_server.h"
#include "viewer/dicom_log.h"
#include "viewer/dicom_viewer.h"
#include "viewer/module_classes.h"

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

/// A control, which brings its property pages with it.
template <class T>
constexpr ClassEntry Embeddable(const wchar_t* progId) {
    return {.describe = &T::Class, .progId = progId, .create = &Create<T>, .control = &T::ControlClass};
}

/// A class whose objects hosts only get from other objects.
template <class T>
constexpr ClassEntry HandedOut() {
    return {.describe = &T::Class};
}

constexpr ClassEntry Classes[] = {
    Creatable<DicomGlobal>(L"HalvaneVesk.DicomGlobal"),
    HandedOut<DicomAttribute>(),
    HandedOut<DicomAttributes>(),
    Creatable<DicomDataSet>(L"HalvaneVesk.DicomDataSet"),
    Creatable<DicomDataSets>(L"HalvaneVesk.DicomDataSets"),
    Creatable<DicomImage>(L"HalvaneVesk.DicomImage"),
    Creatable<DicomImages>(L"HalvaneVesk.DicomImages"),
    Creatable<DicomLabel>(L"HalvaneVesk.DicomLabel"),
    Creatable<DicomLabels>(L"HalvaneVesk.DicomLabels"),
    Creatable<DicomConnection>(L"HalvaneVesk.DicomConnection"),
    Creatable<DicomConnections>(L"Halvane.DicomConnections"),
    HandedOut<DicomContext>(),
    HandedOut<DicomContexts>(),
    Creatable<DicomPrint>(L"HalvaneVesk.DicomPrint"),
    Creatable<DicomQuery>(L"HalvaneVesk.DicomQuery"),
    {.describe = &DicomServer::Class, .progId = L"HalvaneVesk.DicomServer", .create = &Create<DicomServer>},
    Embeddable<DicomViewer>(L"HalvaneVesk.DicomViewerVesk.1"),
    Embeddable<DicomLog>(L"HalvaneVesk.DicomLogVesk.1"),
};

}  // namespace

std::span<const ClassEntry> ClassTable() {
    return Classes;
}

CDispPtr<DispatchObject> CreateByName(std::string_view name) {
    for (const ClassEntry& entry : Classes) {
        if (entry.creatableByName && EqualsIgnoreCase(entry.describe().name, name)) {
            return entry.create();
        }
    }
    ThrowDicomError(Error::InvalidNewType);
}

const ClassDescription& DicomGlobalClass() {
    return DicomGlobal::Class();
}

}  // namespace halvane
