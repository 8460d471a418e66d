#include "data/dicom_attribute.h"

#include "data/date_time.h"
#include "data/dicom_data_set.h"
#include "data/dictionary.h"
#include "data/element_value.h"
#include "data/variant_arrays.h"

namespace halvane {

bool DicomAttribute::Multiple() const {
    return Exists() && IsMultiValued(element_->GetTag(), element_->GetVR());
}

std::string DicomAttribute::DictionaryName() const {
    return CDataDict::GetDescription(element_->GetTag());
}

std::string DicomAttribute::GetVR() const {
    return Exists() ? VRText(element_->GetEffectiveVR(*owner_)) : "";
}

void DicomAttribute::SetVR(const std::string& letters) {
    if (letters.size() != 2) {
        ThrowDicomError(Error::InvalidNewVR);
    }
    if (!Exists()) {  // its tag, (0000,0000), is that of a real element in a command set
        ThrowDicomError(Error::ElementAbsent, Group(), Element());
    }
    owner_->GetRequiredAttribute(element_->GetTag())->SetVR(VRFromText(letters));
    owner_->NoteChanged();
}

long DicomAttribute::VM() const {
    return ValueByIndex(ValueRequest::Count).As<long>();
}

Variant DicomAttribute::Value() const {
    return GetValue(*element_, *owner_);
}

Variant DicomAttribute::ValueToCopy() const {
    return GetValue(*element_, *owner_, {.characterSet = owner_->CharacterSet().empty() ? nullptr : owner_.Get()});
}

Variant DicomAttribute::VariantValue(bool simplify) const {
    return VariantArrayToVariants(Value(), simplify);
}

Variant DicomAttribute::ValueByIndex(long index) const {
    return GetValue(*element_, *owner_, {.index = index});
}

Variant DicomAttribute::UnicodeValue() const {
    return GetValue(*element_, *owner_, {.characterSet = owner_.Get()});
}

Variant DicomAttribute::UnicodeValue2(DicomDataSet& root) const {
    return GetValue(*element_, *owner_, {.characterSet = root.Message().Get()});
}

Variant DicomAttribute::RawData(short base) const {
    return GetRawData(*element_, *owner_, base);
}

Date DicomAttribute::DateTimeFrom(Date minimum) const {
    const std::string_view range = element_->GetString();
    return RangeEnd(range.substr(0, range.find('-')), minimum);
}

Date DicomAttribute::DateTimeTo(Date maximum) const {
    const std::string_view range = element_->GetString();
    const std::size_t hyphen = range.find('-');
    return range.ends_with('-') ? maximum : RangeEnd(hyphen == range.npos ? range : range.substr(hyphen + 1), maximum);
}

Date DicomAttribute::RangeEnd(std::string_view text, Date whenOpen) const {
    const Variant end = DicomDateToVariant(text, element_->GetEffectiveVR(*owner_));
    return end.Type() == VT_DATE ? end.As<Date>() : whenOpen;
}

const ClassDescription& DicomAttribute::Class() {
    using Self = DicomAttribute;
    constexpr const char* UnicodeHelp = "Unicode version of the string value, using character set data";
    static const ClassDescription description{
        "DicomAttribute",
        ClassNumber::DicomAttribute,
        "One data element of a data set",
        {
            Get<&Self::Value>(1, "Value", "The value of a Data Element").Default("_Value"),
            Get<&Self::Group>(2, "Group", "The group index of a data element"),
            Get<&Self::Element>(3, "Element", "The element index of a data element"),
            Get<&Self::Exists>(4, "Exists", "Determines whether an attribute actually exists"),
            Get<&Self::Multiple>(
                5, "Multiple", "Determines whether an attribute has a potential value multiplicity of greater than 1"),
            ObjectTypeProperty(6),
            Get<&Self::DictionaryName>(7, "Description", "Human readable description of an attribute's meaning"),
            Get<&Self::VariantValue>(101, "VariantValue", {"Simplify"},
                                     "Value of an element, always as a variant, or array of variants, with optional "
                                     "elimination of single-dimension array bounds"),
            Property<&Self::GetVR, &Self::SetVR>(201, "VR", "Gets or changes the value representation of an attribute"),
            Get<&Self::UnicodeValue>(202, "UnicodeValue", UnicodeHelp),
            Get<&Self::ValueByIndex>(203, "ValueByIndex", {"Index"},
                                     "Direct access to one of the values of a (potentially) multi-valued attribute"),
            Get<&Self::DateTimeFrom>(205, "DateTimeFrom", {"MinDateTime"}, "Start of a date and/or time range"),
            Get<&Self::DateTimeTo>(206, "DateTimeTo", {"MaxDateTime"}, "End of a date and/or time range"),
            Get<&Self::VM>(207, "VM", "Number of elements in a multi-valued element"),
            Get<&Self::UnicodeValue2>(208, "UnicodeValue2", {"RootDataSet"}, UnicodeHelp),
            Get<&Self::RawData>(500, "RawData", {"Base"},
                                "The bytes of the value, with pixels decoded, in an array that starts at Base"),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
