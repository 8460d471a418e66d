#include "image/labels/dicom_labels.h"

#include <algorithm>
#include <mutex>

#include "image/dicom_image.h"

namespace halvane {
namespace {

long Count(DicomLabels& self) {
    return self.Items().GetSize();
}

CDispPtr<DicomLabel> Item(DicomLabels& self, long index) {
    return self.Items().GetAt(index);
}

void Add(DicomLabels& self, DicomLabel& label) {
    self.AddLabel(&label);
}

CDispPtr<DicomLabel> AddNew(DicomLabels& self) {
    CDispPtr<DicomLabel> label = Make<DicomLabel>();
    self.AddLabel(label);
    return label;
}

long IndexOf(DicomLabels& self, DicomLabel& wanted) {
    return self.Items().Find(wanted);
}

}  // namespace

DicomLabels::DicomLabels(DicomImage* image) : image_(image) {}

DicomLabels::~DicomLabels() {
    Clear();
}

CDispPtr<DicomImage> DicomLabels::Image() const {
    return image_;
}

void DicomLabels::ForgetImage() {
    image_ = nullptr;
}

void DicomLabels::AddLabel(CDispPtr<DicomLabel> label) {
    if (label->Owner()) {
        label = label->Clone();
    }
    const std::scoped_lock lock(items_.Lock());
    items_.Add(label);
    label->SetOwner(this);
}

void DicomLabels::AddRaw(CDispPtr<DicomLabel> label) {
    items_.Add(std::move(label));
}

std::vector<CDispPtr<DicomLabel>> DicomLabels::Snapshot() const {
    return items_.Snapshot();
}

// A label may take a host's object with it, so it is released once the lock has been given back.

void DicomLabels::Remove(long position) {
    Disown(*items_.RemoveAt(position));
}

void DicomLabels::Clear() {
    std::vector<CDispPtr<DicomLabel>> labels;
    const std::scoped_lock lock(items_.Lock());
    labels = items_.Snapshot();
    items_.Clear();
    for (const CDispPtr<DicomLabel>& label : labels) {
        Disown(*label);
    }
}

void DicomLabels::Disown(DicomLabel& label) const {
    if (label.Owner() == this) {
        label.SetOwner(nullptr);
    }
}

void DicomLabels::Move(long position, long destination) {
    items_.Move(position, destination);
}

bool DicomLabels::AnyNotImageTied() const {
    return items_.FindLast([](const DicomLabel& label) { return !label.State().imageTied; }) != 0;
}

bool DicomLabels::IsColour() const {
    return items_.FindLast([](const DicomLabel& label) {
        return !IsGrey(label.State().foreColour.value) || !IsGrey(label.State().backColour.value);
    }) != 0;
}

const ClassDescription& DicomLabels::Class() {
    static const ClassDescription description{
        "DicomLabels",
        ClassNumber::DicomLabels,
        "A list of labels",
        {
            Get<&Count>(1, "Count", "The number of labels"),
            ObjectTypeProperty(2),
            Method<&Add>(3, "Add", {"Label"}, "Appends a label, or a copy of one that is in a collection already"),
            Method<&DicomLabels::Remove>(4, "Remove", {"Index"}, "Removes a label"),
            Get<&Item>(5, "Item", {"Index"}, "The label at a position, from 1").Default("_Item"),
            Method<&DicomLabels::Move>(6, "Move", {"Index", "Destination"}, "Moves a label to another position"),
            Method<&DicomLabels::Clear>(200, "Clear", "Removes every label"),
            Method<&AddNew>(203, "AddNew", "Appends a new label and returns it"),
            Field<&DicomLabels::hostTag_>(204, "Tag", "Any value of the host's own"),
            Method<&IndexOf>(205, "IndexOf", {"Object"}, "The position of a label; 0 when it is no member"),
            NewEnumProperty<DicomLabels>(),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
