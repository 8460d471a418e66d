/*
 * Describes the viewer to automation and to its container. Groups of members, each with a dispatch
 * number, a name, a help text and the functions behind it, are built separately and joined into
 * one table by DicomViewer::Class. The stored properties share one getter and one setter template,
 * in which an Effects value selects the steps that follow a change. Other members call the viewer
 * directly or through small adapters. ControlClass adds what concerns the control, such as its
 * property pages and the version of its saved data.
 */
#include <algorithm>
#include <type_traits>

#include "com/stock_members.h"
#include "data/data_set_collection.h"
#include "frame/consent.h"
#include "image/image_geometry.h"
#include "net/dicom_connections.h"
#include "net/dicom_context.h"
#include "net/dicom_print.h"
#include "net/dicom_query.h"
#include "net/dicom_server.h"
#include "net/provider_members.h"
#include "platform/safe_array.h"
#include "resource.h"
#include "viewer/about_box.h"
#include "viewer/dicom_viewer.h"
#include "viewer/module_classes.h"
#include "viewer/viewer_events.h"
#include "viewer/viewer_labels.h"
#include "viewer/viewer_page.h"

namespace halvane {
namespace {

// Stored properties

/// What setting a stored property does.
struct Effects {
    // Takes the further steps even when the new value equals the stored one; without it such a
    // call returns at once and nobody is notified.
    bool evenIfSame = false;
    // Off for UseScrollBars and UseMouseWheel, so setting them doesn't by itself flag the viewer
    // as modified.
    bool marksModified = true;
    bool redraws = false;
    /// The cells are others: the value is at least 1, and every image is drawn anew.
    bool changesGrid = false;
    bool notifies = true;
};

constexpr Effects Plain;
constexpr Effects OfProvider{.evenIfSame = true};
constexpr Effects OfGrid{.redraws = true, .changesGrid = true};
constexpr Effects OfGeometry{.redraws = true};

// Takes the type from the field itself, short for multiRows or float for pixelSizeX, so that
// getter, setter and field cannot disagree.
template <auto Pointer>
using StoredType = std::remove_cvref_t<decltype(ViewerProperties{}.*Pointer)>;

template <auto Pointer>
StoredType<Pointer> GetStored(DicomViewer& viewer) {
    return viewer.Properties().*Pointer;
}

// Changes a copy and hands the whole set back through SetProperties. The order matters: the value
// is stored before the redraw, which needs it, and the notification comes last, so a listener that
// reads the property gets the new value.
template <DISPID Id, auto Pointer, Effects Does>
void SetStored(DicomViewer& viewer, StoredType<Pointer> value) {
    ViewerProperties properties = viewer.Properties();
    if (properties.*Pointer == value && !Does.evenIfSame) {
        return;
    }
    // The limit holds for the grid alone: MultiRows set to 0 or -3 is stored as 1, while a
    // DefaultStatus of 0 stays 0.
    properties.*Pointer = Does.changesGrid ? std::max<StoredType<Pointer>>(value, 1) : value;
    viewer.SetProperties(properties);
    if (Does.marksModified) {
        viewer.SetModifiedFlag();
    }
    if (Does.redraws) {
        viewer.RefreshDisplay(false);
    }
    if (Does.changesGrid) {
        viewer.Images()->RedrawAll();
    }
    if (Does.notifies) {
        viewer.BoundPropertyChanged(Id);
    }
}

// Id is used twice, as the member's dispatch number and as the number under which SetStored
// announces a change, so the two always agree.
template <DISPID Id, auto Pointer, Effects Does>
Member Stored(const char* name, const char* help) {
    return Property<&GetStored<Pointer>, &SetStored<Id, Pointer, Does>>(Id, name, help);
}

std::vector<Member> StoredMembers() {
    using P = ViewerProperties;
    // Clients that bind early keep the dispatch numbers and not the names, so a number must stay
    // with its property and must not be given to another.
    return {
        Stored<1, &P::autoDisplay, Plain>("AutoDisplay", "Whether the viewer turns to each new image"),
        Stored<2, &P::multiRows, OfGrid>("MultiRows", "The number of rows of cells"),
        Stored<3, &P::multiColumns, OfGrid>("MultiColumns", "The number of columns of cells"),
        Stored<105, &P::asyncReceive, OfProvider>("AsyncReceive",
                                                  "Whether received images come through ImageReceivedAsync"),
        Stored<106, &P::defaultStatus, OfProvider>("DefaultStatus",
                                                   "The status of a response, unless the host gives another"),
        Stored<109, &P::defaultAdd, OfProvider>("DefaultAdd",
                                                "Whether received images are added, unless the host says otherwise"),
        Stored<203, &P::useScrollBars, Effects{.marksModified = false, .redraws = true}>(
            "UseScrollBars", "Whether a single image that is too large gets scroll bars"),
        Stored<206, &P::pixelSizeX, OfGeometry>("PixelSizeX", "The width of a screen pixel in millimetres"),
        Stored<207, &P::pixelSizeY, OfGeometry>("PixelSizeY", "The height of a screen pixel in millimetres"),
        Stored<209, &P::cellSpacing, Effects{.evenIfSame = true, .redraws = true}>(
            "CellSpacing", "The pixels left free on every side of a cell, up to 20"),
        Stored<501, &P::useMouseWheel, Effects{.marksModified = false, .notifies = false}>(
            "UseMouseWheel", "Whether the wheel fires MouseWheel in place of scrolling"),
    };
}

// Images and their display

long CurrentIndex(DicomViewer& viewer) {
    return viewer.GetCurrentIndex();
}

ItemCount ImageIndex(DicomViewer& viewer, long x, long y) {
    return {viewer.ImageIndexAt({x, y})};
}

// One template serves both axes: the member pointer picks x or y from the mapped point. A point on
// no image gives 0.
template <int Point::*Axis>
long ImagePosition(DicomViewer& viewer, long x, long y) {
    const Point point{x, y};
    const CDispPtr<DicomImage> image = viewer.Images()->Items().TryGetAt(viewer.ImageIndexAt(point));
    if (!image) {
        return 0;
    }
    const ImageView view = image->View();
    // MapPointToImage expects a point relative to the cell, so the cell's corner is taken off
    // first.
    return MapPointToImage(view, point - view.viewport->cell.TopLeft()).*Axis;
}

// Without a table the result is an empty Variant and not an array of no elements. Otherwise the
// entries are copied, so a script that changes the array leaves the viewer's table alone until it
// sets the property.
Variant CalibrationCurve(DicomViewer& viewer) {
    const std::span<const std::int32_t> table = viewer.GetCalibration().GetTable();
    return table.empty() ? Variant() : MakeArray<long>(std::vector<long>(table.begin(), table.end()), 0);
}

void SetCalibrationCurve(DicomViewer& viewer, const Variant& curve) {
    viewer.SetCalibration(CSimplePalettePtr::FromVariantArray(curve, 0));
}

std::vector<Member> ImageMembers() {
    return {
        Get<&DicomViewer::Images>(5, "Images", "The viewer's images"),
        Property<&CurrentIndex, &DicomViewer::SetCurrentIndex>(7, "CurrentIndex",
                                                               "The position of the image in the first cell"),
        Get<&DicomViewer::CurrentImage>(8, "CurrentImage", "The image in the first cell"),
        Get<&ImageIndex>(12, "ImageIndex", {"x", "y"}, "The position of the image under a point; 0 for none"),
        Method<&ImagePosition<&Point::x>>(201, "ImageXPosition", {"x", "y"}, "The image column under a point"),
        Method<&ImagePosition<&Point::y>>(202, "ImageYPosition", {"x", "y"}, "The image row under a point"),
        Get<&DicomViewer::IsUsingDirectDraw>(204, "IsUsingDirectDraw", "Whether the viewer paints through DirectDraw"),
        Property<&CalibrationCurve, &SetCalibrationCurve>(205, "CalibrationCurve",
                                                          "The table through which every image is finally shown"),
    };
}

// The control as such

std::string ObjectType() {
    return DicomViewer::Class().name;
}

// A connection is made by this viewer's provider, while other class names go to the general
// factory. The name is compared without regard to case.
CInterfacePtr<IDispatch> New(DicomViewer& viewer, const std::string& type) {
    if (EqualsIgnoreCase(type, DicomConnection::Class().name)) {
        return viewer.Provider().NewConnection();
    }
    return CreateByName(type);
}

// The same colour as BackColour, typed as a signed number. The casts keep all 32 bits, so the
// system colour 0x80000005 reads as -2147483643 and can be set again as that number.
long BackColourAsLong(DicomViewer& viewer) {
    return static_cast<long>(viewer.BackColor().value);
}

void SetBackColourAsLong(DicomViewer& viewer, long colour) {
    viewer.SetBackColor({static_cast<OLE_COLOR>(colour)});
}

// Both spellings share the number 800 and the same two functions.
Member BackColourAsLongProperty(const char* name) {
    return Property<&BackColourAsLong, &SetBackColourAsLong>(800, name, "The background colour as a plain number");
}

void AboutBox(DicomViewer& viewer) {
    ShowAboutBox(viewer.Window());
}

std::vector<Member> ControlMembers() {
    return {
        Get<&ObjectType>(6, "ObjectType", "Describes the nature of an automation object"),
        Method<&New>(10, "New", {"ObjectType"}, "Creates an automation object of the named class"),
        BackColorProperty("BackColour"),
        BackColorProperty().Undeclared(),
        BackColourAsLongProperty("BackColourAsLong"),
        BackColourAsLongProperty("BackColorAsLong").Undeclared(),
        BorderStyleProperty(),
        CaptionProperty().Undeclared(),
        WindowProperty(),
        RefreshMethod(),
        Method<&AboutBox>(DISPID_ABOUTBOX, "AboutBox", "Shows the version"),
        AddressProperty().Undeclared(),
    };
}

// The listening members are shared code, and their dispatch numbers are what the viewer supplies.
// Designated initialisers must follow the order in which the fields are declared, which is why the
// numbers here don't rise.
std::vector<Member> ProviderMembers() {
    std::vector<Member> members = ListeningMembers<DicomViewer>({
        .oldUnlisten = 11,
        .oldListen = 9,
        .listen = 107,
        .unlisten = 108,
        .listenSpecific = 210,
        .unlistenSpecific = 211,
        .listenSecure = 500,
    });
    // The viewer's type library doesn't list the old forms at all.
    for (Member& member : members) {
        if (member.visibility == Member::Visibility::Hidden) {
            member.visibility = Member::Visibility::Undeclared;
        }
    }
    return members;
}

/// A property of the type library alone, which nobody can call.
Member TypeImport(DISPID id, const char* name, const ClassDescription& (*objectClass)()) {
    // Gives the type of the result but no function that would produce it. The class is passed as a
    // function pointer, so its description isn't built here.
    return {.id = id,
            .name = name,
            .help = "Cannot be called: it makes hosts import the class",
            .read = {.result = {.type = VT_DISPATCH, .objectClass = objectClass}}};
}

/// Some hosts import only the types that a control's interface mentions.
std::vector<Member> ImportedTypes() {
    return {
        TypeImport(801, "Query", &DicomQuery::Class),
        TypeImport(802, "Server", &DicomServer::Class),
        TypeImport(803, "Connection", &DicomConnection::Class),
        TypeImport(804, "Context", &DicomContext::Class),
        TypeImport(805, "Contexts", &DicomContexts::Class),
        TypeImport(806, "Global", &DicomGlobalClass),
        TypeImport(807, "Print", &DicomPrint::Class),
        TypeImport(808, "Connections", &DicomConnections::Class),
    };
}

}  // namespace

// The description is built on the first call and then kept, so references to it stay valid.
// Initialisation of a local static runs once even if several threads arrive together.
const ClassDescription& DicomViewer::Class() {
    static const ClassDescription description{
        "DicomViewer", ClassNumber::DicomViewer, "Shows and receives DICOM images",
        DispatchTable::Join({StoredMembers(), ImageMembers(), ViewerLabelMembers(), ProviderMembers(), ControlMembers(),
                             ImportedTypes()}),
        viewer_event::All()};
    return description;
}

// The version comes from ViewerProperties, so the control announces the same number that goes with
// the saved fields. The stock colour page stands beside ViewerPage, which has no field for a
// colour.
const ControlDescription& DicomViewer::ControlClass() {
    static const ControlDescription description{
        .coclassName = "DicomViewerVesk",
        .userTypeName = IDS_VIEWER,
        .toolboxBitmap = IDB_VIEWER,
        .insertable = true,
        .version = ViewerProperties::Version,
        .pages = {ViewerPage()},
        .stockPages = {CLSID_CColorPropPage},
        .safety = SafetyOptions{&SafeScriptingOptions, &AddSafeScriptingOptions},
    };
    return description;
}

}  // namespace halvane
