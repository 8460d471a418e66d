#include "data/dicom_attributes.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "com/enumerator.h"
#include "data/dicom_attribute.h"
#include "data/element_value.h"

namespace halvane {
namespace {

/// Remembers a tag and not a place, so the host may add and remove elements as it goes.
class AttributeEnumerator {
public:
    explicit AttributeEnumerator(SmartPtr<CMessage> message) : message_(std::move(message)) {}

    CInterfacePtr<IDispatch> operator()() {
        SmartPtr<CDataElement> element = last_ ? message_->GetNextElement(*last_) : message_->GetElementAt(0);
        if (!element) {
            return nullptr;
        }
        last_ = element->GetTag();
        return Make<DicomAttribute>(std::move(element), message_);
    }

private:
    SmartPtr<CMessage> message_;
    std::optional<Tag> last_;
};

short Count(DicomAttributes& attributes) {
    constexpr std::size_t Largest = std::numeric_limits<short>::max();
    return static_cast<short>(std::min(attributes.Message()->GetElementCount(), Largest));
}

void Remove(DicomAttributes& attributes, long group, long element) {
    attributes.Message()->RemoveAttribute(Tag::FromHost(group, element));
}

void Add(DicomAttributes& attributes, long group, long element, const Variant& value) {
    SetValue(*attributes.Message(), Tag::FromHost(group, element), value);
}

void AddExplicit(DicomAttributes& attributes, long group, long element, const std::string& vr, const Variant& value) {
    SetValue(*attributes.Message(), Tag::FromHost(group, element), value, VRFromText(vr));
}

CDispPtr<DicomAttribute> Item(DicomAttributes& attributes, long group, long element) {
    const SmartPtr<CMessage>& message = attributes.Message();
    return Make<DicomAttribute>(message->GetAttribute(Tag::FromHost(group, element)), message);
}

CDispPtr<DicomAttribute> ItemByIndex(DicomAttributes& attributes, short index) {
    SmartPtr<CDataElement> element = attributes.Message()->GetElementAt(std::max(index - 1, 0));
    if (!element) {
        ThrowDicomError(Error::SubscriptOutOfRange);
    }
    return Make<DicomAttribute>(std::move(element), attributes.Message());
}

CInterfacePtr<IDispatch> NewEnum(DicomAttributes& attributes) {
    return MakeEnumerator(AttributeEnumerator(attributes.Message()));
}

}  // namespace

const ClassDescription& DicomAttributes::Class() {
    static const ClassDescription description{
        "DicomAttributes",
        ClassNumber::DicomAttributes,
        "The data elements of a data set, in tag order",
        {
            Get<&Count>(1, "Count", "Indicates the number of items in a collection"),
            ObjectTypeProperty(2),
            Method<&Remove>(3, "Remove", {"Group", "Element"},
                            "Removes a DicomAttribute froma DicomAttributes Collection"),
            Method<&Add>(4, "Add", {"Group", "Element", "Value"},
                         "Adds a DicomAttribute to a DicomAttributes Collection"),
            Method<&AddExplicit>(5, "AddExplicit", {"Group", "Element", "VR", "Value"},
                                 "Adds a DicomAttribute with a defined VR to a DicomAttributes Collection"),
            Get<&Item>(6, "Item", {"Group", "Element"},
                       "Provides access to the individual DicomAttribute items of a DicomAttributes collection")
                .Default("_Item"),
            Get<&ItemByIndex>(7, "ItemByIndex", {"Index"}, "Access DicomAttribute objects by sequential index"),
            Get<&NewEnum>(DISPID_NEWENUM, "_NewEnum", "").Hidden(),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
