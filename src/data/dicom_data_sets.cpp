#include "data/dicom_data_sets.h"

#include <mutex>
#include <string>

#include "data/data_set_collection.h"
#include "data/dicomdir.h"
#include "data/item_character_set.h"
#include "data/sources.h"

namespace halvane {
namespace {

/// An image doesn't become a member itself: a data set that shares its message does.
void Add(DicomDataSets& self, IDispatch* object) {
    const CDispPtr<DicomDataSet> dataSet = DataSetArgument(object);
    if (&dataSet->Description() == &DicomDataSet::Class()) {
        self.Append(dataSet);
    } else {
        self.AddMessage(dataSet->Message());
    }
}

CDispPtr<DicomDataSet> AddNew(DicomDataSets& self) {
    return self.AddMessage(Make<CMessage>());
}

void Move(DicomDataSets& self, const Variant& index, short destination) {
    const std::scoped_lock lock(self.Items().Lock());
    self.Items().Move(IndexFromVariant(self.Items(), index), destination);
}

void Remove(DicomDataSets& self, const Variant& index) {
    const std::scoped_lock lock(self.Items().Lock());
    self.Items().RemoveAt(IndexFromVariant(self.Items(), index));
}

void Clear(DicomDataSets& self) {
    self.Items().Clear();
}

long IndexOf(DicomDataSets& self, DicomDataSet& wanted) {
    const std::scoped_lock lock(self.Items().Lock());
    if (const long position = self.Items().Find(wanted)) {
        return position;
    }
    return self.Items().FindLast([&](const DicomDataSet& item) { return item.Message() == wanted.Message(); });
}

/// The data set stays a member when its records cannot be linked, so that the host can look into it.
CDispPtr<DicomDataSet> ReadDirectory(DicomDataSets& self, const std::wstring& fileName) {
    CDispPtr<DicomDataSet> directory = self.AddMessage(ReadDataSetFile(fileName, PixelMapping::Forbidden));
    LinkDirectoryRecords(*directory);
    return directory;
}

}  // namespace

CDispPtr<DicomDataSet> DicomDataSets::AddMessage(SmartPtr<CMessage> message) {
    CDispPtr<DicomDataSet> dataSet = Make<DicomDataSet>(std::move(message));
    Append(dataSet);
    return dataSet;
}

void DicomDataSets::Append(CDispPtr<DicomDataSet> dataSet) {
    std::optional<std::string> characterSet;
    {
        const std::scoped_lock lock(items_.Lock());
        characterSet = enclosingCharacterSet_;
    }
    if (characterSet) {
        ConvertItemText(dataSet->Message(), *characterSet);
        dataSet->Message()->SetEnclosingCharacterSet(*characterSet);
    }
    items_.Add(std::move(dataSet));
}

void DicomDataSets::SetEnclosingCharacterSet(const std::string& characterSet) {
    std::vector<CDispPtr<DicomDataSet>> members;
    {
        const std::scoped_lock lock(items_.Lock());
        enclosingCharacterSet_ = characterSet;
        members = items_.Snapshot();
    }
    for (const CDispPtr<DicomDataSet>& member : members) {
        member->Message()->SetEnclosingCharacterSet(characterSet);
    }
}

const ClassDescription& DicomDataSets::Class() {
    static const ClassDescription description{
        "DicomDataSets", ClassNumber::DicomDataSets, "A list of data sets, or the items of a sequence",
        DispatchTable::Join({
            {
                Get<&CountItems<DicomDataSets>>(1, "Count", "The number of data sets"),
                ObjectTypeProperty(2),
                Method<&Move>(3, "Move", {"Index", "Destination"}, "Moves a data set to another position"),
                Method<&Remove>(4, "Remove", {"Index"}, "Removes a data set"),
                Method<&Add>(5, "Add", {"dataset"}, "Appends a data set, or the data of an image"),
                Method<&ReadDirectory>(9, "ReadDirectory", {"FileName"},
                                       "Reads a DICOMDIR, whose records become its Children, and appends it"),
                Get<&FindItem<DicomDataSets, DicomDataSet>>(
                    10, "Item", {"Index"}, "The data set at a position, from 1, or with a SOP Instance UID")
                    .Default("_Item"),
                Method<&Clear>(200, "Clear", "Removes every data set"),
                Method<&AddNew>(201, "AddNew", "Appends an empty data set and returns it"),
                Field<&DicomDataSets::hostTag_>(202, "Tag", "Any value of the host's own"),
                Method<&IndexOf>(205, "IndexOf", {"Object"}, "The position of a data set; 0 when it is no member"),
                NewEnumProperty<DicomDataSets>(),
                AddressProperty(),
            },
            ReaderMembers<DicomDataSets>(),
        })};
    return description;
}

}  // namespace halvane
