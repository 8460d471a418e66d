#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "frame/error.h"
#include "module/built_type_library.h"
#include "module/class_table.h"
#include "net/served_host.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "support/control_host.h"

// Calls whatever the type library declares, with arguments made from the declared types. A numbered error is a fair
// answer to most of these calls; a fault, a hang or a member that is not there never is.

namespace halvane::test {
namespace {

constexpr Size ControlSize{64, 64};

enum class Flavour { Plain, Empty, Highest, Lowest, Unsuitable };
constexpr Flavour Flavours[] = {Flavour::Plain, Flavour::Empty, Flavour::Highest, Flavour::Lowest, Flavour::Unsuitable};

/// What outlasts the objects under test: an image file, an archive that holds it, a viewer, and a folder to write in.
struct Surroundings {
    Surroundings() { std::filesystem::current_path(folder.Path()); }
    ~Surroundings() { std::filesystem::current_path(formerFolder); }

    const std::filesystem::path formerFolder = std::filesystem::current_path();
    Files files;
    const NoiseFile file{files, 1, 16};
    const PeerArchive archive{{file.path}};
    const TempFolder folder;
    // Setting DirectDraw up for each new viewer takes far longer than all the calls.
    const ScopedSetting noDirectDraw{"DirectDraw", 0, 1};
    const ControlHost viewer{Create("DicomViewer"), ControlSize};
};

/// A labelled image in the viewer, and a filled object of any other class on request.
class Scene {
public:
    explicit Scene(const Surroundings& surroundings) : surroundings_(surroundings) {
        label_.Put("LabelType", 2);
        label_.Put("ImageTied", true);
        label_.Put("Width", 8);
        label_.Put("Height", 8);
        label_.Put("Text", "Lesion");
    }

    ~Scene() { images_.Call("Clear"); }

    Value ObjectOf(const std::string& className) {
        const std::map<std::string, std::function<Value()>> makers{
            {"DicomViewer", [&] { return OwnViewer(); }},
            {"DicomImages", [&] { return images_; }},
            {"DicomImage", [&] { return image_; }},
            {"DicomLabels", [&] { return image_.Get("Labels"); }},
            {"DicomLabel", [&] { return label_; }},
            {"DicomAttributes", [&] { return image_.Get("Attributes"); }},
            {"DicomAttribute", [&] { return image_.Get("Attributes").Get("Item", 0x28, 0x10); }},
            {"DicomDataSets", [&] { return Holding("DicomDataSets", ObjectOf("DicomDataSet")); }},
            {"DicomDataSet", [&] { return Create("DicomDataSets").Call("ReadFile", File()); }},
            {"DicomConnections", [&] { return Holding("DicomConnections", Create("DicomConnection")); }},
            {"DicomConnection", [&] { return OpenConnection(); }},
            {"AsyncConnection", [&] { return AsyncConnection(); }},
            {"IncomingConnection", [&] { return IncomingConnection(); }},
            {"DicomContexts", [&] { return OpenConnection().Get("Contexts"); }},
            {"DicomContext", [&] { return ObjectOf("DicomContexts").Items().at(0); }},
            {"DicomQuery", [&] { return Query(); }},
            {"DicomPrint", [&] { return Addressed("DicomPrint"); }},
            {"DicomLog", [&] { return Hosted("DicomLog"); }},
        };
        return makers.contains(className) ? makers.at(className)() : Create(className);
    }

    /// For the parameters that must keep to this machine, this folder and a little memory of our own, whatever the
    /// flavour.
    std::optional<Variant> Confined(const std::string& parameter) const {
        const std::map<std::string, Variant> values{
            {"Node", Loopback}, {"URL", Format("http://%s:1/image", Loopback)},
            {"Address", 0},     {"Handle", 0},
            {"Change", 0},      {"ShowDialog", false},
            {"Length", 512},
        };
        return values.contains(parameter) ? std::optional(values.at(parameter)) : std::nullopt;
    }

    /// What takes a call past its first checks, for the parameters whose names tell.
    std::optional<Variant> Fitting(const std::string& parameter) {
        const std::map<std::string, std::string> classes{
            {"Image", "DicomImage"},           {"Images", "DicomImages"},       {"Label", "DicomLabel"},
            {"Connection", "DicomConnection"}, {"dataset", "DicomDataSet"},     {"Modifier", "DicomDataSet"},
            {"QueryDataSet", "DicomDataSet"},  {"RootDataSet", "DicomDataSet"},
        };
        const std::map<std::string, Variant> values{
            {"Port", surroundings_.archive.Port()},
            {"CalledAE", PeerArchive::Title},
            {"CalledAET", PeerArchive::Title},
            {"TransferSyntax", uid::ExplicitVRLittleEndian},
            {"Root", "STUDY"},
            {"Type", "BMP"},
            {"Group", 0x28},
            {"Element", 0x10},
            {"Bits", 8},
        };
        if (parameter == "FileName") {
            return CopyOfFile();
        }
        if (classes.contains(parameter)) {
            return ObjectOf(classes.at(parameter));
        }
        return values.contains(parameter) ? std::optional(values.at(parameter)) : std::nullopt;
    }

    /// Puts to work whatever a call has stored.
    void Use() const {
        PumpMessages();
        ExpectNoFault([&] { image_.Call("Capture", false); });
        ExpectNoFault([&] { label_.Get("ROIMean"); });
    }

    static void ExpectNoFault(const std::function<void()>& action) {
        try {
            action();
        } catch (const HostError& error) {
            const auto number = static_cast<Error>(error.code - FirstErrorCode);
            const bool refused = error.code != 0 || error.result == DISP_E_TYPEMISMATCH ||
                                 error.result == DISP_E_OVERFLOW || HRESULT_FACILITY(error.result) == FACILITY_CONTROL;
            EXPECT_TRUE(refused && number != Error::ProcessorFault && number != Error::PixelDataAccess) << error.what();
        }
    }

private:
    std::wstring File() const { return surroundings_.file.path.wstring(); }

    std::wstring CopyOfFile() const {
        const std::filesystem::path copy = surroundings_.folder / Format("%i.dcm", ++copies_);
        std::filesystem::copy_file(File(), copy);
        return copy.wstring();
    }

    static Value Holding(std::string_view className, const Value& item) {
        Value collection = Create(className);
        collection.Call("Add", item);
        return collection;
    }

    Value Hosted(std::string_view className) { return host_.emplace(Create(className), ControlSize).control; }

    Value OwnViewer() {
        Value viewer = Hosted("DicomViewer");
        viewer.Get("Images").Call("Add", image_);
        viewer.Get("Labels").Call("AddNew");
        return viewer;
    }

    Value OpenConnection() {
        connection_ = Create("DicomConnection");
        connection_.Call("SetDestination", Loopback, surroundings_.archive.Port(), "HOST", PeerArchive::Title);
        return connection_;
    }

    Value AsyncConnection() {
        server_ = Create("DicomServer");
        connection_ = server_.Call("New", "DicomConnection");
        connection_.Call("SetDestination", Loopback, surroundings_.archive.Port(), "HOST", PeerArchive::Title);
        connection_.Call("Wait");
        return connection_;
    }

    /// A C-FIND that waits for its answer.
    Value IncomingConnection() {
        const long port = FreePort();
        server_ = Create("DicomServer");
        server_.Call("Listen", port);
        Value incoming;
        EventSink events(server_);
        events.On("QueryRequest", [&](IncomingCall& call) { incoming = call[0]; });
        requester_.emplace(PeerCommand{"findscu", "-S", "-k", "0008,0052=STUDY", Loopback, std::to_string(port)});
        EXPECT_TRUE(PumpUntil([&] { return !incoming.IsEmpty(); }));
        return incoming;
    }

    Value Addressed(std::string_view className) const {
        Value client = Create(className);
        client.Put("Node", Loopback);
        client.Put("Port", surroundings_.archive.Port());
        client.Put("CallingAE", "HOST");
        client.Put("CalledAE", PeerArchive::Title);
        return client;
    }

    Value Query() const {
        Value query = Addressed("DicomQuery");
        query.Put("Root", "STUDY");
        query.Put("Level", "STUDY");
        query.Put("Destination", "NOWHERE");
        query.Put("ReceivePort", FreePort());
        return query;
    }

    static inline int copies_ = 0;
    const Surroundings& surroundings_;
    const Value images_ = surroundings_.viewer.control.Get("Images");
    const Value image_ = images_.Call("ReadFile", File());
    const Value label_ = image_.Get("Labels").Call("AddNew");
    Value server_;
    Value connection_;
    std::optional<BackgroundPeer> requester_;
    std::optional<ControlHost> host_;
};

template <class T>
Variant Number(Flavour flavour) {
    using Limits = std::numeric_limits<T>;
    const T values[] = {1, 0, Limits::max(), Limits::lowest(), Limits::has_quiet_NaN ? Limits::quiet_NaN() : T{-1}};
    return values[static_cast<int>(flavour)];
}

Variant Text(Flavour flavour) {
    const std::wstring values[] = {L"1", L"", std::wstring(70'000, L'9'), L"%s%n%s", L"\xD800^=\xFFFF"};
    return values[static_cast<int>(flavour)];
}

Variant Anything(Flavour flavour) {
    const std::uint8_t bytes[] = {0xFF, 0xD8, 0xFF};
    const Variant values[] = {1, {}, Number<long>(flavour), Variant::Null(), MakeArray(std::span(bytes, 3))};
    return values[static_cast<int>(flavour)];
}

Variant ValueOf(const TYPEDESC& type, Flavour flavour, Scene& scene) {
    switch (type.vt) {
        case VT_BOOL:
            return flavour != Flavour::Empty;
        case VT_I2:
            return Number<short>(flavour);
        case VT_R4:
            return Number<float>(flavour);
        case VT_R8:
            return Number<double>(flavour);
        case VT_DATE:
            return Date{Number<double>(flavour).As<double>()};
        case VT_BSTR:
            return Text(flavour);
        case VT_VARIANT:
            return Anything(flavour);
        case VT_PTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (flavour == Flavour::Empty) {
                return CInterfacePtr<IDispatch>();
            }
            return scene.ObjectOf(flavour == Flavour::Unsuitable ? "DicomGlobal" : "DicomImage");
        default:
            return Number<long>(flavour);
    }
}

Variant ArgumentFor(const std::string& name, const TYPEDESC& type, Flavour flavour, Scene& scene) {
    if (const auto confined = scene.Confined(name)) {
        return *confined;
    }
    // Far numbers reach further into a member when its objects and texts are in order.
    const bool isNumber = type.vt == VT_I2 || type.vt == VT_I4;
    if (flavour == Flavour::Plain || (!isNumber && (flavour == Flavour::Highest || flavour == Flavour::Lowest))) {
        if (const auto fitting = scene.Fitting(name)) {
            return *fitting;
        }
    }
    const bool byReference = type.vt == VT_PTR && type.lptdesc->vt != VT_USERDEFINED;
    return ValueOf(byReference ? *type.lptdesc : type, flavour, scene);
}

/// The member's name, then its parameters'. A property's new value has an empty one.
std::vector<std::string> NamesOf(ITypeInfo& type, const FUNCDESC& function) {
    std::vector<BSTR> found(function.cParams + 1);
    UINT count = 0;
    Check(type.GetNames(function.memid, found.data(), found.size(), &count));
    std::vector<std::string> names;
    for (const BSTR name : found) {
        Bstr owner;
        *owner.Receive() = name;
        names.push_back(Narrow(owner.View()));
    }
    return names;
}

void CallInEveryFlavour(const Value& object, ITypeInfo& type, const FUNCDESC& function, Scene& scene) {
    const std::vector<std::string> names = NamesOf(type, function);
    for (const Flavour flavour : Flavours) {
        SCOPED_TRACE(Format("%s, kind %i, flavour %i", names[0], int{function.invkind}, static_cast<int>(flavour)));
        std::vector<Variant> arguments;
        for (int i = 0; i < function.cParams; ++i) {
            arguments.push_back(ArgumentFor(names[i + 1], function.lprgelemdescParam[i].tdesc, flavour, scene));
        }
        const auto call = [&] { Scene::ExpectNoFault([&] { object.Invoke(names[0], function.invkind, arguments); }); };
        if (function.memid == DISPID_ABOUTBOX) {
            WithModalDialog(call, [](HWND) {});
        } else {
            call();
        }
        scene.Use();
        if (arguments.empty()) {
            break;
        }
    }
}

/// These properties only make hosts import the types that they name.
bool IsTypeImport(const std::string& className, DISPID id) {
    return className == "DicomViewer" && id >= 801 && id <= 808;
}

class EveryMember : public testing::TestWithParam<std::string> {
protected:
    /// The properties of DicomGlobal are the whole process's.
    void TearDown() override {
        global_.Put("DirectionStrings", directions_);
        global_.Put("EnableExtendedNegotiation", extendedNegotiation_);
    }

    const Surroundings surroundings_;
    const Value global_ = Create("DicomGlobal");
    const Value directions_ = global_.Get("DirectionStrings");
    const Value extendedNegotiation_ = global_.Get("EnableExtendedNegotiation");
};

TEST_P(EveryMember, AnswersOrRaisesANumberedError) {
    const std::string className = GetParam().ends_with("Connection") ? "DicomConnection" : GetParam();
    const CInterfacePtr<ITypeInfo> type = TypeNamed("I" + className);
    UINT index = 0;
    for (FUNCDESC* function = nullptr; SUCCEEDED(type->GetFuncDesc(index, &function)); ++index) {
        const ScopeExit release([&] { type->ReleaseFuncDesc(function); });
        if (!IsTypeImport(className, function->memid)) {
            Scene scene(surroundings_);
            CallInEveryFlavour(scene.ObjectOf(GetParam()), *type, *function, scene);
        }
    }
    EXPECT_GT(index, 0U);
}

std::vector<std::string> Subjects() {
    std::vector<std::string> names{"AsyncConnection", "IncomingConnection"};
    for (const ClassEntry& entry : ClassTable()) {
        names.emplace_back(entry.describe().name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Of, EveryMember, testing::ValuesIn(Subjects()), [](const auto& row) { return row.param; });

}  // namespace
}  // namespace halvane::test
