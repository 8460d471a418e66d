#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "data/tag.h"
#include "data/vr.h"
#include "frame/reference_count.h"

namespace halvane {

class CMessage;
class CPixelData;
class DicomDataSets;

/// One data element. Its value never changes (a message replaces the element), so messages and threads can share it.
/// It doesn't know its message: whatever depends on the data set takes the message as an argument.
class CDataElement : public CReferenceCount {
public:
    /// An empty element, which is written with length 0 and is Null to a host.
    CDataElement(Tag tag, VR vr);
    /// The bytes are in little-endian order; an odd number of them is padded.
    CDataElement(Tag tag, VR vr, std::string bytes);
    /// A sequence that shares the collection.
    CDataElement(Tag tag, CDispPtr<DicomDataSets> items);
    /// Pixel Data.
    explicit CDataElement(SmartPtr<CPixelData> pixels);
    ~CDataElement() override;

    /// What a message gives for a tag that it doesn't hold: empty, with tag (0000,0000) and VR::None.
    static SmartPtr<CDataElement> Absent();

    Tag GetTag() const { return tag_; }
    bool IsAbsent() const { return absent_; }
    bool IsEmpty() const { return empty_; }

    /// As stored, which may be one of the dictionary's own codes.
    VR GetVR() const { return vr_.load(std::memory_order_relaxed); }
    /// The value's bytes are not converted.
    void SetVR(VR vr) { vr_.store(vr, std::memory_order_relaxed); }
    /// With the dictionary's codes resolved against the data set.
    VR GetEffectiveVR(const CMessage& owner) const;

    /// The two bytes after a long-form VR, kept as they were read. Set before the element is shared.
    std::uint16_t Reserved() const { return reserved_; }
    void SetReserved(std::uint16_t reserved) { reserved_ = reserved; }

    /// Null unless this is a sequence that isn't empty.
    const CDispPtr<DicomDataSets>& Items() const { return items_; }
    /// Null unless this is Pixel Data that isn't empty.
    const SmartPtr<CPixelData>& PixelData() const { return pixels_; }

    /// No bytes for a sequence or Pixel Data.
    std::span<const std::uint8_t> GetData() const {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
    }

    /// The value as binary numbers: how many whole ones there are, and one of them (from 0; 0 beyond the last).
    template <class Number>
    std::size_t CountOf() const {
        return bytes_.size() / sizeof(Number);
    }

    template <class Number>
    Number GetBinary(std::size_t index = 0) const {
        Number number{};
        if (index < CountOf<Number>()) {
            std::memcpy(&number, bytes_.data() + index * sizeof number, sizeof number);
        }
        return number;
    }

    // The value as text. The views last as long as the element.

    /// Without padding, and without white space at either end.
    std::string_view GetString() const;
    /// The number of values between backslashes; 0 for no text.
    int GetVM() const;
    /// Values count from 1; empty beyond the last.
    std::string_view GetValueString(int index) const;
    int GetValueInt(int index) const;
    double GetValueDouble(int index) const;

private:
    Tag tag_;
    std::atomic<VR> vr_;
    std::uint16_t reserved_ = 0;
    bool empty_ = false;
    bool absent_ = false;
    std::string bytes_;  // a string, because most values then need no block of their own
    CDispPtr<DicomDataSets> items_;
    SmartPtr<CPixelData> pixels_;
};

}  // namespace halvane
