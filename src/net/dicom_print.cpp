#include "net/dicom_print.h"

#include <algorithm>
#include <utility>

#include "frame/log.h"
#include "frame/uids.h"
#include "image/printer_image.h"
#include "net/connection_members.h"
#include "net/connection_state.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

using enum CommandField;

// PS3.7 annex C.
constexpr std::uint16_t InvalidAttributeValue = 0x0106;
constexpr std::uint16_t AttributeListError = 0x0107;
constexpr std::uint16_t AttributeValueOutOfRange = 0x0116;

/// The Action Type ID of a film box (PS3.4 H.4.2.2.4).
constexpr std::uint16_t PrintAction = 1;

bool IsPrinterWarning(std::uint16_t value) {
    return value == InvalidAttributeValue || value == AttributeListError || value == AttributeValueOutOfRange ||
           status::IsWarning(value);
}

bool IsOpen(DicomConnection& connection) {
    const SmartPtr<CAssociationSocketOut> association = connection.State().Outgoing();
    return association && !association->HasEnded();
}

SmartPtr<CMessage> ReferenceTo(const std::string& sopClass, const std::string& instance) {
    auto item = Make<CMessage>();
    item->AddString(tag::ReferencedSOPClassUID, sopClass);
    item->AddString(tag::ReferencedSOPInstanceUID, instance);
    return item;
}

}  // namespace

DicomPrint::DicomPrint() {
    SetCopies(1);
    SetFilmBoxText<tag::FilmOrientation>("PORTRAIT");
    SetFilmBoxText<tag::FilmSizeID>("");
    SetFilmBoxText<tag::ImageDisplayFormat>("STANDARD\\1,1");
}

DicomPrint::~DicomPrint() {
    try {
        Close();
    } catch (...) {
        // It was logged when it was raised, and there is nobody else to tell.
    }
}

void DicomPrint::SetAnnotationFormat(const std::wstring& format) {
    if (format.empty()) {
        filmBox_->Message()->RemoveAttribute(tag::AnnotationDisplayFormatID);
    } else {
        SetFilmBoxHostText<tag::AnnotationDisplayFormatID>(format);
    }
}

short DicomPrint::Copies() const {
    return static_cast<short>(LeadingInteger(session_->Message()->GetString(tag::NumberOfCopies)));
}

void DicomPrint::SetCopies(short copies) {
    session_->Message()->AddInteger(tag::NumberOfCopies, copies);
}

void DicomPrint::SetNextPosition(long position) {
    if (position < 1 || position > film_.BoxCount()) {
        ThrowDicomError(Error::NextPositionOutOfRange);
    }
    film_.nextPosition = position;
}

void DicomPrint::Open() {
    Close();
    sessionUid_.clear();
    connection_ = Make<DicomConnection>();
    ConnectionState& state = connection_->State();
    const char* metaClass = isColour_ ? uid::BasicColorPrintMeta : uid::BasicGrayscalePrintMeta;
    state.SendingContexts()->AddAbstractSyntax(metaClass);
    state.SendingContexts()->AddAbstractSyntax(uid::BasicAnnotationBox);

    try {
        SetDestination(*connection_, node_, port_, callingAE_, calledAE_);
        state.SetMetaSOPClass(metaClass);
        Ask({NGetRequest, uid::Printer, uid::PrinterInstance}, "Failed to Get Printer Object");
        printer_ = state.Results().DataSet();
        Ask({.field = NCreateRequest, .sopClass = uid::BasicFilmSession, .dataSet = session_->Message()},
            "Failed to Create Film Session");
        sessionUid_ = state.Results().InstanceUID();
    } catch (...) {
        // A printer that takes one association at a time would serve nobody else while this one stayed open. Without
        // it, the print is not open, as before the first Open.
        state.CloseOutgoing();
        connection_ = nullptr;
        throw;
    }
}

void DicomPrint::Close() {
    if (connection_) {
        PrintFilm();
        halvane::Close(*connection_);
    }
}

void DicomPrint::PrintImage(DicomImage& image, bool raw, bool useLabels) {
    if (!connection_) {
        ThrowDicomError(Error::PrinterNotOpen);
    }
    if (film_.IsFull()) {  // the printer refused it when its last box was filled
        PrintFilm();
    }
    if (film_.nextPosition == 0) {
        CreateFilm();
    }
    const PrinterImageRequest rendering{
        .bits = isColour_ ? 8 : bitDepth_, .planes = isColour_ ? 3 : 1, .showAnnotations = useLabels};
    FillImageBox(raw ? image.Message() : MakePrinterImage(image, rendering)->Message());
    ++film_.nextPosition;
    if (film_.IsFull()) {
        PrintFilm();
    }
}

void DicomPrint::PrintFilm() {
    if (film_.nextPosition == 0) {
        return;
    }
    try {
        Ask({NActionRequest, uid::BasicFilmBox, film_.uid, PrintAction}, "Failed to Print Film");
    } catch (...) {
        // A refused film can be tried again. One whose association is lost has gone with it, and must not stand in the
        // way of the next Open.
        if (!IsOpen(*connection_)) {
            film_ = {};
        }
        throw;
    }
    // Forgotten first, so that a failure to delete it cannot have it printed again.
    Ask({NDeleteRequest, uid::BasicFilmBox, std::exchange(film_, {}).uid}, "Failed to Delete Film Box");
}

void DicomPrint::AddAnnotation(short position, const std::wstring& text) {
    const std::string value = HostTextToValue(text);
    const auto number = static_cast<std::uint16_t>(position);
    const auto isReplaced = [number](const DicomDataSet& annotation) {
        return annotation.Message()->GetUS(tag::AnnotationPosition) == number;
    };
    while (const long replaced = annotations_->Items().FindLast(isReplaced)) {
        annotations_->Items().RemoveAt(replaced);
    }
    const auto annotation = Make<CMessage>();
    annotation->AddUS(tag::AnnotationPosition, number);
    annotation->AddString(tag::TextString, value);
    annotations_->AddMessage(annotation);
}

void DicomPrint::Ask(const NormalisedRequest& request, const char* step) {
    StartNormalised(*connection_, request);
    const auto result = static_cast<std::uint16_t>(connection_->State().Results().Statuses().back());
    if (IsPrinterWarning(result)) {
        LogPrintf(NoAssociation, LogLevel::Warnings, "Warning code received during printing: %s.  Status code=0x%x",
                  step, result);
    } else if (result != status::Success) {
        ThrowDicomError(Error::Printer, step, result);
    }
}

void DicomPrint::CreateFilm() {
    filmBox_->Message()->SetSingleItemSequence(tag::ReferencedFilmSessionSequence,
                                               ReferenceTo(uid::BasicFilmSession, sessionUid_));
    Ask({.field = NCreateRequest, .sopClass = uid::BasicFilmBox, .dataSet = filmBox_->Message()},
        "Failed to Create Film Box");

    const ConnectionResults& results = connection_->State().Results();
    const SmartPtr<CMessage> created = results.DataSet()->Message();
    std::vector<SmartPtr<CMessage>> imageBoxes = created->GetSequenceItems(tag::ReferencedImageBoxSequence);
    if (imageBoxes.empty()) {
        ThrowDicomError(Error::NoImageBoxes);
    }
    film_ = {.uid = results.InstanceUID(), .imageBoxes = std::move(imageBoxes), .nextPosition = 1};
    SendAnnotations(created->GetSequenceItems(tag::ReferencedBasicAnnotationBoxSequence));
}

void DicomPrint::SendAnnotations(const std::vector<SmartPtr<CMessage>>& boxes) {
    // Annotation boxes are no part of the meta SOP class, and have a presentation context of their own.
    ConnectionState& state = connection_->State();
    const ScopeExit restore([&state, metaClass = state.MetaSOPClass()] { state.SetMetaSOPClass(metaClass); });
    state.SetMetaSOPClass(uid::BasicAnnotationBox);

    const std::vector<CDispPtr<DicomDataSet>> annotations = annotations_->Items().Snapshot();
    for (std::size_t i = 0; i < std::min(boxes.size(), annotations.size()); ++i) {
        Ask({.field = NSetRequest,
             .sopClass = uid::BasicAnnotationBox,
             .instance = boxes[i]->GetString(tag::ReferencedSOPInstanceUID),
             .dataSet = annotations[i]->Message()},
            "Failed to Send Annotation Data (N-SET)");
    }
}

void DicomPrint::FillImageBox(const SmartPtr<CMessage>& image) {
    const SmartPtr<CMessage>& attributes = imageBox_->Message();
    attributes->AddUS(tag::ImageBoxPosition, static_cast<std::uint16_t>(film_.nextPosition));
    attributes->RemoveAttribute(isColour_ ? tag::BasicGrayscaleImageSequence : tag::BasicColorImageSequence);
    attributes->SetSingleItemSequence(isColour_ ? tag::BasicColorImageSequence : tag::BasicGrayscaleImageSequence,
                                      image);

    const CMessage& box = *film_.imageBoxes[film_.nextPosition - 1];
    Ask({.field = NSetRequest,
         .sopClass = box.GetString(tag::ReferencedSOPClassUID),
         .instance = box.GetString(tag::ReferencedSOPInstanceUID),
         .dataSet = attributes},
        "Failed to Send DicomImage Data (N-SET)");
}

const ClassDescription& DicomPrint::Class() {
    using Self = DicomPrint;
    static const ClassDescription description{
        "DicomPrint",
        ClassNumber::DicomPrint,
        "An object to print images on a DICOM printer",
        {
            HostTextField<&Self::node_>(1, "Node", "The printer's host name or address"),
            Field<&Self::port_>(2, "Port", "The printer's TCP port"),
            HostTextField<&Self::callingAE_>(3, "CallingAE", "This application's own AE title"),
            HostTextField<&Self::calledAE_>(4, "CalledAE", "The printer's AE title"),
            Field<&Self::isColour_>(5, "Colour", "Whether to print in colour; set it before Open"),
            Field<&Self::bitDepth_>(6, "BitDepth", "The bits of each pixel of a grey image"),

            Get<&Self::Object<&Self::printer_>>(7, "Printer", "The printer's attributes, after Open"),
            Get<&Self::Object<&Self::session_>>(8, "Session", "The attributes with which Open creates the session"),
            Get<&Self::Object<&Self::filmBox_>>(9, "FilmBox", "The attributes with which each film is created"),
            Get<&Self::Object<&Self::imageBox_>>(10, "ImageBox", "The attributes that go with each image"),
            Get<&Self::Object<&Self::annotations_>>(11, "Annotations", "One data set for each annotation box"),

            Property<&Self::FilmBoxText<tag::FilmSizeID>, &Self::SetFilmBoxHostText<tag::FilmSizeID>>(
                12, "FilmSize", "The Film Size ID of FilmBox, such as 14INX17IN"),
            Property<&Self::FilmBoxText<tag::FilmOrientation>, &Self::SetFilmBoxHostText<tag::FilmOrientation>>(
                13, "Orientation", "The Film Orientation of FilmBox: PORTRAIT or LANDSCAPE"),
            Property<&Self::FilmBoxText<tag::ImageDisplayFormat>, &Self::SetFilmBoxHostText<tag::ImageDisplayFormat>>(
                14, "Format", "The Image Display Format of FilmBox, such as STANDARD\\2,2"),
            Property<&Self::FilmBoxText<tag::AnnotationDisplayFormatID>, &Self::SetAnnotationFormat>(
                15, "AnnotationFormat", "The Annotation Display Format ID of FilmBox; empty for none"),
            Property<&Self::Copies, &Self::SetCopies>(16, "Copies", "The Number of Copies of Session"),
            Property<&Self::NextPosition, &Self::SetNextPosition>(
                17, "NextPosition", "The image box that the next image fills; 0 when no film has been begun"),
            Get<&Self::Object<&Self::connection_>>(18, "Connection", "The connection to the printer, after Open"),
            Field<&Self::hostTag_>(19, "Tag", "Any value of the host's own"),
            ObjectTypeProperty(20),

            Method<&Self::Open>(21, "Open", "Opens an association to the printer and creates a film session"),
            Method<&Self::Close>(22, "Close", "Prints a film that has been begun, and releases the association"),
            Method<&Self::PrintImage>(23, "PrintImage", {"Image", "Raw", "UseLabels"},
                                      "Puts an image into the next box, and prints the film when that is its last"),
            Method<&Self::PrintFilm>(24, "PrintFilm", "Prints the film with the images that it has so far"),
            Method<&Self::AddAnnotation>(25, "AddAnnotation", {"AnnotationID", "AnnotationString"},
                                         "Sets the text of an annotation box for the films that follow"),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
