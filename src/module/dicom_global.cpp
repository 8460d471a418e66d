#include "module/dicom_global.h"

#include "data/dictionary.h"
#include "data/sources.h"
#include "frame/consent.h"
#include "frame/log.h"
#include "frame/module_flags.h"
#include "frame/resource_string.h"
#include "frame/settings.h"
#include "frame/version.h"
#include "image/dicom_image.h"
#include "net/certificate.h"
#include "net/dicom_connections.h"
#include "net/single_request.h"
#include "pixel/new_uid.h"
#include "pixel/plugin.h"

namespace halvane {
namespace {

/// An object argument on which no reference is taken, so that its count is the host's own.
struct UnheldObject {
    IUnknown* object;
};

}  // namespace

template <>
struct AutomationType<UnheldObject> {
    static constexpr TypeDescription description = AutomationType<IUnknown*>::description;
    static UnheldObject From(const Variant& value) { return {value.Object()}; }
};

namespace {

std::string Version() {
    return std::string(ModuleVersion) + 'V';
}

CDispPtr<DicomImage> ReadImageFile(const std::wstring& fileName) {
    return Make<DicomImage>(ReadDataSetFile(fileName));
}

long RegWord(const std::string& name) {
    return static_cast<long>(HostRegWord(name));
}

void SetRegWord(const std::string& name, long value) {
    OverrideRegWord(name, value);
}

std::wstring RegString(const std::string& name) {
    return HostRegString(name);
}

void SetRegString(const std::string& name, const std::wstring& value) {
    if (IsPluginSetting(name)) {
        RefuseInSafeMode();
    }
    OverrideRegString(name, value);
}

void AddDictionaryElement(long group, long element, const std::string& vr, const std::string& vm,
                          const std::string& description) {
    CDataDict::AddEntry(Tag::FromHost(group, element), VRFromText(vr), vm, description);
}

void Log(long level, const std::string& text) {
    LogWrite(NoAssociation, static_cast<LogLevel>(level), text);
}

std::string ErrorString(long number) {
    return LoadResString(FirstErrorCode + static_cast<unsigned>(number));
}

CInterfacePtr<IDispatch> LastCertificate() {
    // Made afresh for each caller: an object that the module-wide holder kept would keep the module loaded.
    const CertificateContext certificate = LastRemoteCertificate().Context();
    return certificate ? MakeCertificateObject(*certificate) : nullptr;
}

bool ExtendedNegotiation() {
    return Flags().enableExtendedNegotiation;
}

void SetExtendedNegotiation(bool enable) {
    Flags().enableExtendedNegotiation = enable;
}

/// Only Release tells the count, so the last step is always one.
long RefCount(DicomGlobal& self, UnheldObject target, long change) {
    if (!target.object) {
        ThrowDicomError(Error::InvalidObjectType, "IUnknown");
    }
    if (change != 0) {
        RefuseInSafeMode();
    }
    const long heldByInvoke = target.object == &self ? 1 : 0;
    std::int64_t releases = -std::int64_t{change};
    for (; releases < 1; ++releases) {
        target.object->AddRef();
    }
    long count = 0;
    do {
        count = static_cast<long>(target.object->Release()) - heldByInvoke;
    } while (--releases > 0 && count > 0);
    return count;
}

}  // namespace

const ClassDescription& DicomGlobal::Class() {
    static const ClassDescription description{
        "DicomGlobal",
        ClassNumber::DicomGlobal,
        "Settings and services of the whole module",
        {
            Get<&Version>(201, "Version", "The version of Halvane"),
            Method<&NewUID>(202, "NewUID", "Create a guaranteed unique UID"),
            Method<&ReadImageFile>(203, "ReadFile", {"FileName"}, "Reads an image that belongs to no collection"),
            ObjectTypeProperty(204),
            Property<&RegWord, &SetRegWord>(205, "RegWord", {"Name"},
                                            "A numeric setting; a new value holds for this process only"),
            Property<&RegString, &SetRegString>(206, "RegString", {"Name"},
                                                "A text setting; a new value holds for this process only"),
            Method<&AddDictionaryElement>(207, "AddDictionaryElement", {"Group", "Element", "VR", "VM", "Description"},
                                          "Adds an attribute to the data dictionary, or replaces its entry"),
            Method<&Echo>(208, "Echo", {"Node", "Port", "CallingAET", "CalledAET"},
                          "Sends a C-ECHO and returns the status of the response"),
            Property<&DirectionStrings, &SetDirectionStrings>(
                209, "DirectionStrings",
                "The markers for right, left, anterior, posterior, inferior and superior, separated by backslashes"),
            Method<&Log>(210, "Log", {"Level", "Text"},
                         "Writes a line to the log if one of the level's bits is enabled"),
            Method<&ErrorString>(211, "ErrorString", {"ID"}, "The message of the error whose code is 1000 + ID"),
            Get<&LastCertificate>(500, "LastRemoteCertificate",
                                  "The certificate of the last server that EchoSecure has reached"),
            Method<&EchoSecure>(501, "EchoSecure", {"Node", "Port", "CallingAET", "CalledAET", "Certificate"},
                                "Echo over TLS, with this certificate for a server that asks for one"),
            Get<&CurrentConnections>(502, "CurrentConnections", "Every DicomConnection of the module that is alive"),
            Property<&ExtendedNegotiation, &SetExtendedNegotiation>(503, "EnableExtendedNegotiation",
                                                                    "Whether associations use extended negotiation"),
            Method<&RefCount>(504, "RefCount", {"Object", "Change"},
                              "Changes an object's reference count and returns the new count"),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
