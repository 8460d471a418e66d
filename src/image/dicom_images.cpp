#include "image/dicom_images.h"

#include <algorithm>
#include <mutex>
#include <ranges>
#include <vector>

#include "data/data_set_collection.h"
#include "image/multi_frame.h"

namespace halvane {
namespace {

/// An image has at most one collection, so a copy of it becomes the member.
void Add(DicomImages& self, IDispatch* object) {
    const CDispPtr<DicomDataSet> dataSet = DataSetArgument(object);
    const auto* original = dynamic_cast<const DicomImage*>(dataSet.Get());
    const CDispPtr<DicomImage> image = original ? original->Clone() : Make<DicomImage>(dataSet->Message());
    self.AddImage(image);
    image->Redraw({.appearance = true, .geometry = true});
}

CDispPtr<DicomImage> AddNew(DicomImages& self) {
    CDispPtr<DicomImage> image = Make<DicomImage>();
    self.AddImage(image);
    return image;
}

void MoveItem(DicomImages& self, const Variant& index, short destination) {
    const std::scoped_lock lock(self.Items().Lock());
    self.Move(IndexFromVariant(self.Items(), index), destination);
}

void RemoveItem(DicomImages& self, const Variant& index) {
    const std::scoped_lock lock(self.Items().Lock());
    self.RemoveAt(IndexFromVariant(self.Items(), index));
}

long IndexOf(DicomImages& self, DicomImage& wanted) {
    const std::scoped_lock lock(self.Items().Lock());
    if (const long position = self.Items().Find(wanted)) {
        return position;
    }
    for (long position = 1; const CDispPtr<DicomImage> image = self.Items().TryGetAt(position); ++position) {
        if (image->Message() == wanted.Message()) {
            return position;
        }
    }
    return 0;
}

}  // namespace

DicomImages::~DicomImages() {
    SetHost(nullptr);
}

void DicomImages::SetHost(ImageHost* host) {
    const std::scoped_lock lock(items_.Lock());
    host_ = host;
    for (const CDispPtr<DicomImage>& image : items_.Snapshot()) {
        image->SetShownIn(host ? this : nullptr);
    }
}

void DicomImages::AddImage(const CDispPtr<DicomImage>& image) {
    const std::scoped_lock lock(items_.Lock());
    const long position = items_.Add(image);
    if (host_) {
        image->SetShownIn(this);
        ShowNewImage(*image, position);
    }
}

void DicomImages::ShowNewImage(DicomImage& image, long position) {
    if (host_->IsAutoDisplay() || host_->GetCurrentIndex() == 0) {
        host_->ShowFrom(std::max(position - host_->GetCellCount() + 1, 1L));
    } else {
        image.Redraw({.geometry = true});
    }
}

CDispPtr<DicomImage> DicomImages::AddMessage(SmartPtr<CMessage> message) {
    CDispPtr<DicomImage> image = Make<DicomImage>(std::move(message));
    AddImage(image);
    return image;
}

// A redraw fires events, whose handlers may change the collection, so the image is looked for anew.
void DicomImages::Drop(DicomImage& image) {
    if (const long position = items_.Find(image)) {
        image.SetShownIn(nullptr);
        items_.RemoveAt(position);
    }
}

void DicomImages::RemoveAt(long position) {
    const std::scoped_lock lock(items_.Lock());
    const CDispPtr<DicomImage> image = items_.GetAt(position);
    image->Redraw({.appearance = true, .geometry = true});
    Drop(*image);
    if (!host_) {
        return;
    }
    const long count = items_.GetSize();
    const long current = host_->GetCurrentIndex();
    const bool pageHasMovedUp = position <= count && position < current + host_->GetCellCount();
    if (current > count) {
        host_->ShowFrom(count);
    } else if (pageHasMovedUp) {
        host_->Redraw();
    }
}

void DicomImages::Move(long position, long destination) {
    const std::scoped_lock lock(items_.Lock());
    items_.Move(position, destination);
    if (host_) {
        host_->Redraw();
    }
}

void DicomImages::Clear() {
    const std::scoped_lock lock(items_.Lock());
    const std::vector<CDispPtr<DicomImage>> images = items_.Snapshot();
    for (const CDispPtr<DicomImage>& image : std::views::reverse(images)) {
        image->Redraw({.appearance = true, .geometry = true});
        Drop(*image);
    }
    if (host_) {
        host_->ShowFrom(0);
    }
}

void DicomImages::RedrawAll() {
    const std::scoped_lock lock(items_.Lock());
    for (const CDispPtr<DicomImage>& image : items_.Snapshot()) {
        image->Redraw({.appearance = true, .geometry = true});
    }
}

CDispPtr<DicomImage> DicomImages::MakeMultiFrame(bool remove) {
    const std::scoped_lock lock(items_.Lock());
    const std::vector<CDispPtr<DicomImage>> images = items_.Snapshot();
    std::vector<SmartPtr<CMessage>> sources;
    for (const CDispPtr<DicomImage>& image : images) {
        sources.push_back(image->Message());
    }
    CDispPtr<DicomImage> joined = Make<DicomImage>(JoinAsFrames(sources));
    if (remove) {
        for (const CDispPtr<DicomImage>& image : std::views::reverse(images)) {
            Drop(*image);
        }
        if (host_) {
            host_->ShowFrom(0);
        }
    }
    return joined;
}

const ClassDescription& DicomImages::Class() {
    static const ClassDescription description{
        "DicomImages", ClassNumber::DicomImages, "A list of images",
        DispatchTable::Join({
            {
                Get<&CountItems<DicomImages>>(1, "Count", "The number of images"),
                ObjectTypeProperty(2),
                Method<&MoveItem>(3, "Move", {"Index", "Destination"}, "Moves an image to another position"),
                Method<&RemoveItem>(4, "Remove", {"Index"}, "Removes an image"),
                Method<&Add>(5, "Add", {"Image"}, "Appends an image over the data set of an image or of a data set"),
                Get<&FindItem<DicomImages, DicomImage>>(10, "Item", {"Index"},
                                                        "The image at a position, from 1, or with a SOP Instance UID")
                    .Default("_Item"),
                Method<&DicomImages::Clear>(200, "Clear", "Removes every image"),
                Method<&AddNew>(201, "AddNew", "Appends an empty image and returns it"),
                Field<&DicomImages::hostTag_>(202, "Tag", "Any value of the host's own"),
                Method<&DicomImages::MakeMultiFrame>(203, "MakeMultiFrame", {"Remove"},
                                                     "Returns a new image that has a frame for each of these"),
                Method<&IndexOf>(205, "IndexOf", {"Object"}, "The position of an image; 0 when it is no member"),
                NewEnumProperty<DicomImages>(),
                AddressProperty(),
            },
            ReaderMembers<DicomImages>(),
        })};
    return description;
}

}  // namespace halvane
