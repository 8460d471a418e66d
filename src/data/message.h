#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/frame_layout.h"
#include "data/data_element.h"
#include "data/item_layout.h"
#include "data/tags.h"
#include "pixel/pixel_buffer.h"
#include "platform/critical_section.h"

namespace halvane {

/// The modality transform's linear form: output = slope x stored + intercept.
struct Rescale {
    double slope = 1;
    double intercept = 0;

    bool operator==(const Rescale&) const = default;
};

/// The elements of a data set, command set, file meta group or sequence item: at most one for each tag, in tag order.
/// Every operation is atomic; hold `Lock()` to make several of them so.
class CMessage : public CReferenceCount {
public:
    using Elements = std::vector<SmartPtr<CDataElement>>;

    CMessage() = default;

    CriticalSection& Lock() const { return lock_; }

    // Elements

    /// Never null: a tag that the message doesn't hold gives the absent element.
    SmartPtr<CDataElement> GetAttribute(Tag tag) const;
    /// Raises Error::ElementAbsent.
    SmartPtr<CDataElement> GetRequiredAttribute(Tag tag) const;
    bool Has(Tag tag) const;

    /// Replaces an element with the same tag.
    void SetAttribute(SmartPtr<CDataElement> element);
    /// The same for many elements in any order, in n log n time. Of two with one tag, the later stays.
    void SetAttributes(Elements elements);
    void RemoveAttribute(Tag tag);

    std::size_t GetElementCount() const;
    /// Counts from 0; null beyond the last.
    SmartPtr<CDataElement> GetElementAt(std::size_t index) const;
    /// The first element whose tag is greater; null when there is none.
    SmartPtr<CDataElement> GetNextElement(Tag after) const;
    /// The elements as they are now.
    Elements Snapshot() const;
    /// Calls `visit(element)` for each element in turn, under the lock, and without a reference of its own on any. The
    /// visit may replace elements but add none; raises if it has.
    template <class Visit>
    void ForEachElement(Visit visit) const {
        const std::scoped_lock lock(lock_);
        const std::size_t count = elements_.size();
        for (std::size_t index = 0; index < count; ++index) {
            visit(elements_[index]);
            if (elements_.size() != count) {
                RefuseChangeDuringVisit();
            }
        }
    }

    /// A new message that shares the elements.
    SmartPtr<CMessage> CopyWithoutPixelData() const;

    // Character set

    /// The Specific Character Set (0008,0005) that governs the message's text: its own or, for an item without one,
    /// that of the data set that holds it. Empty for none.
    std::string CharacterSet() const;
    /// For an item: the character set of the data set that holds it, which the item passes on to its own items. A
    /// message learns it when its sequence is set and whenever that data set's set changes.
    void SetEnclosingCharacterSet(const std::string& characterSet);

    // Values. The setters take the VR from the dictionary.

    /// Empty when absent.
    std::string GetString(Tag tag) const;
    /// 0 for a value that is too short.
    std::uint16_t GetUS(Tag tag, std::uint16_t whenAbsent = 0) const;
    std::uint32_t GetUL(Tag tag) const;

    void AddEmpty(Tag tag);
    void AddString(Tag tag, std::string_view text);
    void AddUS(Tag tag, std::uint16_t value) { AddBinary(tag, std::span<const std::uint16_t>(&value, 1)); }
    void AddUL(Tag tag, std::uint32_t value) { AddBinary(tag, std::span<const std::uint32_t>(&value, 1)); }
    /// As text, "%i".
    void AddInteger(Tag tag, int value);
    /// As text, "%f", with backslashes between the values.
    void AddDoubles(Tag tag, std::span<const double> values);
    void AddDouble(Tag tag, double value) { AddDoubles(tag, {&value, 1}); }

    template <class Number>
    void AddBinary(Tag tag, std::span<const Number> values) {
        AddString(tag, {reinterpret_cast<const char*>(values.data()), values.size_bytes()});
    }

    // Sequences

    /// The messages of a sequence's items; none when it is absent.
    std::vector<SmartPtr<CMessage>> GetSequenceItems(Tag tag) const;
    /// Items count from 1; null when there is no such item.
    SmartPtr<CMessage> GetSequenceItem(Tag tag, long index = 1) const;
    /// Shares the collection.
    void SetSequence(Tag tag, CDispPtr<DicomDataSets> items);
    void SetSequence(Tag tag, std::span<const SmartPtr<CMessage>> items);
    void SetSingleItemSequence(Tag tag, const SmartPtr<CMessage>& item) { SetSequence(tag, std::span(&item, 1)); }

    // The Image Pixel module, with the defaults that stand in for absent attributes

    int GetRows() const { return GetUS(tag::Rows); }
    int GetColumns() const { return GetUS(tag::Columns); }
    int GetBitsStored() const { return GetUS(tag::BitsStored, 8); }
    int GetBitsAllocated() const;
    bool IsSigned() const { return GetUS(tag::PixelRepresentation) != 0; }
    /// 3 for RGB and YBR, whatever the attribute says.
    int GetSamplesPerPixel() const;
    bool IsPlanar() const;
    std::string GetPhotometric() const;
    /// At least 1.
    int GetNumberOfFrames() const;
    FrameLayout GetFrameLayout() const;
    /// The identity unless the image is monochrome.
    Rescale GetRescale() const;

    /// Null when Pixel Data is absent or empty.
    SmartPtr<CPixelData> GetPixelData() const;
    void SetPixelData(SmartPtr<CPixelData> pixels);
    /// CPixelData::GetFrame of this message's pixels; raises Error::NoDataToFind when it has none.
    CPixelBufferPtr GetFrame(int frame);

    // Where the message came from

    /// The syntax it was read or received in; empty for a data set read without file meta information.
    std::string TransferSyntax() const;
    void SetTransferSyntax(std::string syntax);
    /// The Implementation Class UID of whoever wrote or sent it.
    std::string ImplementationUID() const;
    void SetImplementationUID(std::string uid);
    /// Its file meta information, or the command set it arrived with. Made empty when there is none yet.
    SmartPtr<CMessage> Command();
    void SetCommand(SmartPtr<CMessage> command);
    /// The layout that the offsets within the message, and the places of its items, refer to: each read, and each
    /// directory laid out, has one of its own. Null for a message that the host has made.
    SmartPtr<const ItemLayout> Layout() const;
    void SetLayout(SmartPtr<const ItemLayout> layout);
    /// Whether the message has held its own SOP Class UID or SOP Instance UID at any time, though it may have lost it
    /// since: the file meta information speaks for the identity of a data set that never had one, and of no other.
    /// False for every other tag.
    bool HasHeld(Tag identity) const;

    // What it becomes when it is written

    /// The SOP Instance UID of its lossy copy in a transfer syntax at a quality: a new one at first, and then the same
    /// for every such copy, until an element, in an item too, or the pixels change. So every copy of one image, and
    /// whatever names it, is one instance, and a copy that differs is another.
    std::string LossyCopyUID(const std::string& transferSyntax, const std::string& quality);
    /// For pixels or an element changed in place, which the message cannot see.
    void NoteChanged();

private:
    Elements::const_iterator LowerBound(Tag tag) const;
    /// Under the lock, after elements have come in.
    void NoteHeld(Tag tag);
    void NoteHeldIdentity();
    [[noreturn]] static void RefuseChangeDuringVisit();
    /// Outside the lock, since the items may be anywhere, this message among them.
    void PassCharacterSetToItems() const;

    mutable CriticalSection lock_;
    Elements elements_;
    SmartPtr<CMessage> command_;
    std::optional<std::string> transferSyntax_;  // unset for the default, which spares each item a block
    std::string implementationUID_;
    SmartPtr<const ItemLayout> layout_;
    std::string enclosingCharacterSet_;
    /// One bit for each of the identity's tags.
    std::uint8_t heldIdentity_ = 0;
    struct LossyCopy {
        std::string transferSyntax;
        std::string quality;
        /// Items are messages of their own, whose changes this one does not hear of.
        std::uint64_t elements;
        std::string uid;
    };
    /// Few, and most messages have none.
    std::vector<LossyCopy> lossyCopies_;
};

}  // namespace halvane
