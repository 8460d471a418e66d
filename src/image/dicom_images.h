#pragma once

#include "frame/host_value.h"
#include "frame/owner_array.h"
#include "image/dicom_image.h"

namespace halvane {

/// A host's list of images, and the images of a viewer, whose current index it keeps in step. Any thread may add to it.
class DicomImages final : public AddressCmdTarget {
public:
    ~DicomImages() override;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    /// Only to read: members come and go through the functions below.
    const COwnerArray<DicomImage>& Items() const { return items_; }

    /// The viewer that shows the images, or null. It isn't counted, so the viewer takes itself out before it goes.
    ImageHost* Host() const { return host_; }
    void SetHost(ImageHost* host);

    /// Appends an image that is in no collection.
    void AddImage(const CDispPtr<DicomImage>& image);
    /// Appends a new image that shares the message.
    CDispPtr<DicomImage> AddMessage(SmartPtr<CMessage> message);

    void RemoveAt(long position);
    /// `destination` is the position that the image has afterwards.
    void Move(long position, long destination);
    void Clear();

    /// After a change in the viewer that makes every image look different.
    void RedrawAll();

private:
    CDispPtr<DicomImage> MakeMultiFrame(bool remove);
    void ShowNewImage(DicomImage& image, long position);
    /// Takes the image out, if it is a member, without a word to the viewer.
    void Drop(DicomImage& image);

    COwnerArray<DicomImage> items_;
    ImageHost* host_ = nullptr;
    HostValue hostTag_;
};

}  // namespace halvane
