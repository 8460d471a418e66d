#include "data/dicom_data_sets.h"

#include <mutex>
#include <string>

#include "data/data_set_collection.h"
#include "data/dicomdir.h"
#include "data/sources.h"

namespace halvane {
namespace {

/// An image doesn't become a member itself: a data set that shares its message does.
void Add(DicomDataSets& self, IDispatch* object) {
    const CDispPtr<DicomDataSet> dataSet = DataSetArgument(object);
    if (&dataSet->Description() == &DicomDataSet::Class()) {
        self.Items().Add(dataSet);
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

CDispPtr<DicomDataSet> ReadFromFile(DicomDataSets& self, const std::wstring& fileName) {
    return self.AddMessage(ReadDataSetFile(fileName));
}

/// The data set stays a member when its records cannot be linked, so that the host can look into it.
CDispPtr<DicomDataSet> ReadDirectory(DicomDataSets& self, const std::wstring& fileName) {
    CDispPtr<DicomDataSet> directory = self.AddMessage(ReadDataSetFile(fileName, PixelMapping::Forbidden));
    LinkDirectoryRecords(*directory);
    return directory;
}

CDispPtr<DicomDataSet> ReadFromField(DicomDataSets& self, IDispatch* field) {
    return self.AddMessage(ReadDataSetField(field));
}

CDispPtr<DicomDataSet> ReadFromStream(DicomDataSets& self, IUnknown* stream) {
    return self.AddMessage(ReadDataSetStream(stream));
}

CDispPtr<DicomDataSet> ReadFromMemory(DicomDataSets& self, HostPointer handle, long length) {
    return self.AddMessage(ReadDataSetMemory(handle, length));
}

CDispPtr<DicomDataSet> ReadFromArray(DicomDataSets& self, const Variant& data) {
    return self.AddMessage(ReadDataSetArray(data));
}

}  // namespace

CDispPtr<DicomDataSet> DicomDataSets::AddMessage(SmartPtr<CMessage> message) {
    CDispPtr<DicomDataSet> dataSet = Make<DicomDataSet>(std::move(message));
    items_.Add(dataSet);
    return dataSet;
}

const ClassDescription& DicomDataSets::Class() {
    static const ClassDescription description{
        "DicomDataSets",
        ClassNumber::DicomDataSets,
        "A list of data sets, or the items of a sequence",
        {
            Get<&CountItems<DicomDataSets>>(1, "Count", "The number of data sets"),
            ObjectTypeProperty(2),
            Method<&Move>(3, "Move", {"Index", "Destination"}, "Moves a data set to another position"),
            Method<&Remove>(4, "Remove", {"Index"}, "Removes a data set"),
            Method<&Add>(5, "Add", {"dataset"}, "Appends a data set, or the data of an image"),
            Method<&ReadFromField>(6, "ReadField", {"Field"}, "Reads a data set from a database field and appends it"),
            Method<&ReadFromFile>(7, "ReadFile", {"FileName"}, "Reads a data set from a file and appends it"),
            Method<&ReadDirectory>(9, "ReadDirectory", {"FileName"},
                                   "Reads a DICOMDIR, whose records become its Children, and appends it"),
            Get<&FindItem<DicomDataSets, DicomDataSet>>(
                10, "Item", {"Index"}, "The data set at a position, from 1, or with a SOP Instance UID")
                .Default("_Item"),
            Method<&ReadFromStream>(11, "ReadStream", {"Stream"}, "Reads a data set from a stream and appends it"),
            Method<&Clear>(200, "Clear", "Removes every data set"),
            Method<&AddNew>(201, "AddNew", "Appends an empty data set and returns it"),
            Field<&DicomDataSets::hostTag_>(202, "Tag", "Any value of the host's own"),
            Method<&ReadFromMemory>(204, "ReadMemory", {"Handle", "Length"},
                                    "Reads a data set from a global memory block and appends it"),
            Method<&IndexOf>(205, "IndexOf", {"Object"}, "The position of a data set; 0 when it is no member"),
            Method<&ReadFromArray>(206, "ReadArray", {"Data"},
                                   "Reads a data set from an array of bytes and appends it"),
            NewEnumProperty<DicomDataSets>(),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
