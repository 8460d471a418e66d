/*
 * Keeps the elements of a data set in a vector sorted by tag, which lookups search by halves and
 * each change keeps in order under the lock. Typed getters, sequence access and the image
 * attributes all go through GetAttribute, and the Add and Set helpers end in SetAttribute. Setting
 * or removing elements also drops the remembered UIDs of lossy copies. A change of character set,
 * or a new sequence, is then passed down to nested items after the lock is released. Methods call
 * one another while holding the lock, so it has to be re-entrant.
 */
#include "data/message.h"

#include <algorithm>
#include <array>

#include "data/dicom_data_sets.h"
#include "data/dictionary.h"
#include "data/message_digest.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/uids.h"
#include "pixel/new_uid.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

Tag TagOf(const SmartPtr<CDataElement>& element) {
    return element->GetTag();
}

/// The elements whose having been held is remembered, by bit.
constexpr std::array IdentityTags{tag::SOPClassUID, tag::SOPInstanceUID};

// Gives 1 for the SOP Class UID, 2 for the SOP Instance UID and 0 for other tags, so noting or
// testing another tag has no effect.
std::uint8_t IdentityBit(Tag tag) {
    const auto found = std::ranges::find(IdentityTags, tag);
    return found == IdentityTags.end() ? 0 : static_cast<std::uint8_t>(1u << (found - IdentityTags.begin()));
}

}  // namespace

// The caller holds the lock, as the iterator is good only until the elements change. The place
// found may be the end or hold a greater tag, so callers compare the tag before they take it for a
// match.
CMessage::Elements::const_iterator CMessage::LowerBound(Tag tag) const {
    return std::ranges::lower_bound(elements_, tag, {}, TagOf);
}

void CMessage::RefuseChangeDuringVisit() {
    ThrowDicomErrorText("The elements of a data set changed while they were being gone through");
}

SmartPtr<CDataElement> CMessage::GetAttribute(Tag tag) const {
    const std::scoped_lock lock(lock_);
    const auto place = LowerBound(tag);
    return place != elements_.end() && TagOf(*place) == tag ? *place : CDataElement::Absent();
}

SmartPtr<CDataElement> CMessage::GetRequiredAttribute(Tag tag) const {
    SmartPtr<CDataElement> element = GetAttribute(tag);
    if (element->IsAbsent()) {
        ThrowDicomError(Error::ElementAbsent, tag.group, tag.element);
    }
    return element;
}

bool CMessage::Has(Tag tag) const {
    return !GetAttribute(tag)->IsAbsent();
}

void CMessage::NoteHeld(Tag tag) {
    heldIdentity_ |= IdentityBit(tag);
}

// Looks up just the identity's tags, which costs less than noting each element after a bulk
// change.
void CMessage::NoteHeldIdentity() {
    for (const Tag tag : IdentityTags) {
        if (const auto place = LowerBound(tag); place != elements_.end() && TagOf(*place) == tag) {
            NoteHeld(tag);
        }
    }
}

SmartPtr<const ItemLayout> CMessage::Layout() const {
    const std::scoped_lock lock(lock_);
    return layout_;
}

void CMessage::SetLayout(SmartPtr<const ItemLayout> layout) {
    const std::scoped_lock lock(lock_);
    layout_ = std::move(layout);
}

bool CMessage::HasHeld(Tag identity) const {
    const std::scoped_lock lock(lock_);
    return (heldIdentity_ & IdentityBit(identity)) != 0;
}

// The items are fetched first because the element is moved from, or swapped for the old one,
// before they are needed. The swap also leaves the replaced element in the parameter, so that it
// is released after the lock.
void CMessage::SetAttribute(SmartPtr<CDataElement> element) {
    const Tag tag = element->GetTag();
    const CDispPtr<DicomDataSets> items = element->Items();
    {
        const std::scoped_lock lock(lock_);
        lossyCopies_.clear();
        NoteHeld(tag);
        // Adding the distance to begin() turns the const iterator into one that can be written
        // through.
        const auto place = elements_.begin() + (LowerBound(tag) - elements_.begin());
        if (place != elements_.end() && TagOf(*place) == tag) {
            std::swap(*place, element);
        } else {
            elements_.insert(place, std::move(element));
        }
    }
    if (tag == tag::SpecificCharacterSet) {
        PassCharacterSetToItems();
    } else if (items) {
        // Only the new sequence needs telling, since the character set of the others has not
        // changed.
        items->SetEnclosingCharacterSet(CharacterSet());
    }
}

// Merges everything in one pass, where a SetAttribute for each element could shift the vector
// every time.
void CMessage::SetAttributes(Elements elements) {
    const bool concernsItems = std::ranges::any_of(elements, [](const SmartPtr<CDataElement>& element) {
        return element->Items() || element->GetTag() == tag::SpecificCharacterSet;
    });
    {
        const std::scoped_lock lock(lock_);
        lossyCopies_.clear();
        // The held elements go in front, so that a new one counts as the later of two with the
        // same tag.
        elements.insert(elements.begin(), elements_.begin(), elements_.end());
        // Elements that simply continue the tag order need no sorting. Otherwise, held tags 1 and
        // 3 with new 2 and 3 are joined as 1 3 2 3, reversed to 3 2 3 1 and sorted to 1 2 3 3. The
        // stable sort leaves the new 3 before the held one, and unique keeps the first.
        if (std::ranges::adjacent_find(elements, std::greater_equal{}, TagOf) != elements.end()) {
            std::ranges::reverse(elements);  // so that unique keeps the later of two
            std::ranges::stable_sort(elements, {}, TagOf);
            elements.erase(std::ranges::unique(elements, {}, TagOf).begin(), elements.end());
        }
        // The old vector ends up in the parameter and is released after the lock.
        elements_.swap(elements);
        NoteHeldIdentity();
    }
    if (concernsItems) {
        PassCharacterSetToItems();
    }
}

// Does nothing for an absent tag. The bits for a held identity stay set, which is what lets
// HasHeld tell of an element lost since.
void CMessage::RemoveAttribute(Tag tag) {
    {
        const std::scoped_lock lock(lock_);
        if (!Has(tag)) {
            return;
        }
        elements_.erase(LowerBound(tag));
        lossyCopies_.clear();
    }
    // Without a set of its own, the message falls back on the enclosing one, and its items have to
    // learn that.
    if (tag == tag::SpecificCharacterSet) {
        PassCharacterSetToItems();
    }
}

std::size_t CMessage::GetElementCount() const {
    const std::scoped_lock lock(lock_);
    return elements_.size();
}

SmartPtr<CDataElement> CMessage::GetElementAt(std::size_t index) const {
    const std::scoped_lock lock(lock_);
    return index < elements_.size() ? elements_[index] : nullptr;
}

// The given tag need not be present, so a caller can step from tag to tag even if the element it
// came from has been removed meanwhile.
SmartPtr<CDataElement> CMessage::GetNextElement(Tag after) const {
    const std::scoped_lock lock(lock_);
    const auto place = std::ranges::upper_bound(elements_, after, {}, TagOf);
    return place != elements_.end() ? *place : nullptr;
}

CMessage::Elements CMessage::Snapshot() const {
    const std::scoped_lock lock(lock_);
    return elements_;
}

// The enclosing character set goes along, so that the copy of an item still reads its text in the
// same set. Transfer syntax, command, layout and lossy copy UIDs are not copied.
SmartPtr<CMessage> CMessage::CopyWithoutPixelData() const {
    const std::scoped_lock lock(lock_);
    SmartPtr<CMessage> copy = Make<CMessage>();
    copy->elements_ = elements_;
    copy->heldIdentity_ = heldIdentity_;
    copy->enclosingCharacterSet_ = enclosingCharacterSet_;
    copy->RemoveAttribute(tag::PixelData);
    return copy;
}

std::string CMessage::CharacterSet() const {
    const std::scoped_lock lock(lock_);
    const SmartPtr<CDataElement> own = GetAttribute(tag::SpecificCharacterSet);
    return own->IsAbsent() ? enclosingCharacterSet_ : std::string(own->GetString());
}

// The enclosing set is recorded even when the message has one of its own, because it takes over if
// that one is removed. In that case the items are not told, as their set stays the same.
void CMessage::SetEnclosingCharacterSet(const std::string& characterSet) {
    {
        const std::scoped_lock lock(lock_);
        // Unchanged also ends the walk where a sequence holds an item of its own.
        if (enclosingCharacterSet_ == characterSet) {
            return;
        }
        enclosingCharacterSet_ = characterSet;
        if (Has(tag::SpecificCharacterSet)) {
            return;
        }
    }
    PassCharacterSetToItems();
}

// The sequences are gathered under the lock and told after it, each by a reference of its own, so
// they stay alive even if the message drops them meanwhile.
void CMessage::PassCharacterSetToItems() const {
    std::vector<CDispPtr<DicomDataSets>> sequences;
    {
        const std::scoped_lock lock(lock_);
        for (const SmartPtr<CDataElement>& element : elements_) {
            if (element->Items()) {
                sequences.push_back(element->Items());
            }
        }
    }
    const std::string characterSet = CharacterSet();
    for (const CDispPtr<DicomDataSets>& items : sequences) {
        items->SetEnclosingCharacterSet(characterSet);
    }
}

std::string CMessage::GetString(Tag tag) const {
    return std::string(GetAttribute(tag)->GetString());
}

// The default stands in only for an absent element, not for one that is present but empty.
std::uint16_t CMessage::GetUS(Tag tag, std::uint16_t whenAbsent) const {
    const SmartPtr<CDataElement> element = GetAttribute(tag);
    return element->IsAbsent() ? whenAbsent : element->GetBinary<std::uint16_t>();
}

std::uint32_t CMessage::GetUL(Tag tag) const {
    return GetAttribute(tag)->GetBinary<std::uint32_t>();
}

void CMessage::AddEmpty(Tag tag) {
    SetAttribute(Make<CDataElement>(tag, CDataDict::GetVR(tag)));
}

void CMessage::AddString(Tag tag, std::string_view text) {
    SetAttribute(Make<CDataElement>(tag, CDataDict::GetVR(tag), std::string(text)));
}

void CMessage::AddInteger(Tag tag, int value) {
    AddString(tag, Format("%i", value));
}

// The values 1.5 and 2 give "1.500000\2.000000". No values give an empty text, and the element is
// set all the same.
void CMessage::AddDoubles(Tag tag, std::span<const double> values) {
    std::string text;
    for (const double value : values) {
        text += Format(text.empty() ? "%f" : "\\%f", value);
    }
    AddString(tag, text);
}

std::vector<SmartPtr<CMessage>> CMessage::GetSequenceItems(Tag tag) const {
    std::vector<SmartPtr<CMessage>> messages;
    if (const CDispPtr<DicomDataSets> items = GetAttribute(tag)->Items()) {
        for (const CDispPtr<DicomDataSet>& item : items->Items().Snapshot()) {
            messages.push_back(item->Message());
        }
    }
    return messages;
}

// An absent sequence and an index without an item both give null.
SmartPtr<CMessage> CMessage::GetSequenceItem(Tag tag, long index) const {
    const CDispPtr<DicomDataSets> items = GetAttribute(tag)->Items();
    const CDispPtr<DicomDataSet> item = items ? items->Items().TryGetAt(index) : nullptr;
    return item ? item->Message() : nullptr;
}

void CMessage::SetSequence(Tag tag, CDispPtr<DicomDataSets> items) {
    SetAttribute(Make<CDataElement>(tag, std::move(items)));
}

// Wraps the messages in a new collection without copying them, so later changes to a message show
// in the sequence.
void CMessage::SetSequence(Tag tag, std::span<const SmartPtr<CMessage>> items) {
    CDispPtr<DicomDataSets> collection = Make<DicomDataSets>();
    for (const SmartPtr<CMessage>& item : items) {
        collection->Items().Add(Make<DicomDataSet>(item));
    }
    SetSequence(tag, std::move(collection));
}

// When absent, it is Bits Stored rounded up to whole bytes: 12 gives (12 + 7) / 8 * 8 = 16, and 8
// stays 8.
int CMessage::GetBitsAllocated() const {
    return Has(tag::BitsAllocated) ? GetUS(tag::BitsAllocated) : (GetBitsStored() + 7) / 8 * 8;
}

int CMessage::GetSamplesPerPixel() const {
    // Only the low four bits count, so 0x13 is taken as 3.
    const int samples = GetUS(tag::SamplesPerPixel, 1) & 0xF;
    if (samples == 3) {
        return samples;
    }
    const std::string photometric = GetPhotometric();
    // These color models have three components for each pixel, so another count is overruled with
    // a warning. An attribute that is absent, and so counts as 1, is overruled too.
    if (EqualsIgnoreCase(photometric, "RGB") || StartsWithIgnoreCase(photometric, "YBR")) {
        LogPrintf(NoAssociation, LogLevel::Warnings, "Samples per pixel is wrong (%i) - 3 assumed", samples);
        return 3;
    }
    return samples;
}

bool CMessage::IsPlanar() const {
    // With one sample for each pixel there are no planes to separate, so the attribute is
    // disregarded.
    return GetUS(tag::PlanarConfiguration) > 0 && GetSamplesPerPixel() != 1;
}

std::string CMessage::GetPhotometric() const {
    const SmartPtr<CDataElement> element = GetAttribute(tag::PhotometricInterpretation);
    return std::string(element->IsAbsent() ? "MONOCHROME2" : element->GetString());
}

int CMessage::GetNumberOfFrames() const {
    // A count of 0 or less becomes 1, so that callers can loop over frames or divide by the count.
    return std::max(1, GetAttribute(tag::NumberOfFrames)->GetValueInt(1));
}

FrameLayout CMessage::GetFrameLayout() const {
    // Held across all five values, so that they describe the same state of the message.
    const std::scoped_lock lock(lock_);
    return {.columns = GetColumns(),
            .rows = GetRows(),
            .samples = GetSamplesPerPixel(),
            .bitsAllocated = GetBitsAllocated(),
            .planar = IsPlanar()};
}

Rescale CMessage::GetRescale() const {
    if (!StartsWithIgnoreCase(GetPhotometric(), "MONO")) {
        return {};
    }
    const double slope = GetAttribute(tag::RescaleSlope)->GetValueDouble(1);
    // A slope of 0 would map every stored value to the intercept, so 1 takes its place.
    return {.slope = slope == 0 ? 1 : slope, .intercept = GetAttribute(tag::RescaleIntercept)->GetValueDouble(1)};
}

SmartPtr<CPixelData> CMessage::GetPixelData() const {
    return GetAttribute(tag::PixelData)->PixelData();
}

void CMessage::SetPixelData(SmartPtr<CPixelData> pixels) {
    SetAttribute(Make<CDataElement>(std::move(pixels)));
}

// The local reference keeps the pixels alive while the frame is made, even if another thread
// replaces the element.
CPixelBufferPtr CMessage::GetFrame(int frame) {
    const SmartPtr<CPixelData> pixels = GetPixelData();
    if (!pixels) {
        ThrowDicomError(Error::NoDataToFind);
    }
    return pixels->GetFrame(*this, frame);
}

// A syntax that was never set gives Implicit VR Little Endian, while one set to an empty string
// stays empty.
std::string CMessage::TransferSyntax() const {
    const std::scoped_lock lock(lock_);
    return transferSyntax_.value_or(uid::ImplicitVRLittleEndian);
}

void CMessage::SetTransferSyntax(std::string syntax) {
    const std::scoped_lock lock(lock_);
    transferSyntax_ = std::move(syntax);
}

std::string CMessage::ImplementationUID() const {
    const std::scoped_lock lock(lock_);
    return implementationUID_;
}

void CMessage::SetImplementationUID(std::string uid) {
    const std::scoped_lock lock(lock_);
    implementationUID_ = std::move(uid);
}

// Made under the lock, so that two threads asking at once get the same message.
SmartPtr<CMessage> CMessage::Command() {
    const std::scoped_lock lock(lock_);
    if (!command_) {
        command_ = Make<CMessage>();
    }
    return command_;
}

void CMessage::SetCommand(SmartPtr<CMessage> command) {
    const std::scoped_lock lock(lock_);
    command_ = std::move(command);
}

// The lock spans the digest and the lookup, so that the UID belongs to the elements as digested.
// Changes made through this message have already emptied the list, and the digest is there to
// notice those within items.
std::string CMessage::LossyCopyUID(const std::string& transferSyntax, const std::string& quality) {
    const std::scoped_lock lock(lock_);
    const std::uint64_t elements = DigestOfElements(*this);
    const auto found = std::ranges::find_if(lossyCopies_, [&](const LossyCopy& copy) {
        return copy.transferSyntax == transferSyntax && copy.quality == quality;
    });
    if (found == lossyCopies_.end()) {
        return lossyCopies_.emplace_back(transferSyntax, quality, elements, NewUID()).uid;
    }
    // The entry is overwritten, so each pair of transfer syntax and quality has at most one, and
    // the UID of the earlier content is not given out again.
    if (found->elements != elements) {
        *found = {transferSyntax, quality, elements, NewUID()};
    }
    return found->uid;
}

// The next request for a lossy copy's UID then gets a new one, whatever the digest says.
void CMessage::NoteChanged() {
    const std::scoped_lock lock(lock_);
    lossyCopies_.clear();
}

}  // namespace halvane
