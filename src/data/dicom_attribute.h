#pragma once

#include <string>

#include "data/message.h"
#include "frame/automation_object.h"

namespace halvane {

class DicomDataSet;

/// A host's view of one element. It holds the message too, on which the element's value depends, and goes on showing an
/// element that has since been removed or replaced.
class DicomAttribute final : public AddressCmdTarget {
public:
    DicomAttribute(SmartPtr<CDataElement> element, SmartPtr<CMessage> owner)
        : element_(std::move(element)), owner_(std::move(owner)) {}

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    Variant Value() const;
    /// The value as a host would give it: text as its data set's character set has it, or else the code page.
    Variant ValueToCopy() const;

private:
    long Group() const { return element_->GetTag().group; }
    long Element() const { return element_->GetTag().element; }
    bool Exists() const { return !element_->IsAbsent(); }
    bool Multiple() const;
    std::string DictionaryName() const;
    std::string GetVR() const;
    void SetVR(const std::string& letters);
    long VM() const;

    Variant VariantValue(bool simplify) const;
    Variant ValueByIndex(long index) const;
    Variant UnicodeValue() const;
    Variant UnicodeValue2(DicomDataSet& root) const;
    Variant RawData(short base) const;

    Date DateTimeFrom(Date minimum) const;
    Date DateTimeTo(Date maximum) const;
    Date RangeEnd(std::string_view text, Date whenOpen) const;

    SmartPtr<CDataElement> element_;
    SmartPtr<CMessage> owner_;
};

}  // namespace halvane
