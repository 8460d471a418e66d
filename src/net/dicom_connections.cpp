#include "net/dicom_connections.h"

#include <algorithm>
#include <vector>

#include "net/connection_registry.h"

namespace halvane {
namespace {

long Count(DicomConnections& self) {
    return self.Items().GetSize();
}

CDispPtr<DicomConnection> Item(DicomConnections& self, long index) {
    return self.Items().GetAt(index);
}

void Add(DicomConnections& self, DicomConnection& connection) {
    self.Items().Add(&connection);
}

CDispPtr<DicomConnection> AddNew(DicomConnections& self) {
    CDispPtr<DicomConnection> connection = Make<DicomConnection>();
    self.Items().Add(connection);
    return connection;
}

void Remove(DicomConnections& self, long index) {
    self.Items().RemoveAt(index);
}

void Move(DicomConnections& self, long index, long destination) {
    self.Items().Move(index, destination);
}

void Clear(DicomConnections& self) {
    self.Items().Clear();
}

long IndexOf(DicomConnections& self, DicomConnection& wanted) {
    const std::vector<CDispPtr<DicomConnection>> items = self.Items().Snapshot();
    const auto found = std::ranges::find(items, &wanted, &CDispPtr<DicomConnection>::Get);
    return found == items.end() ? 0 : static_cast<long>(found - items.begin()) + 1;
}

}  // namespace

CDispPtr<DicomConnections> CurrentConnections() {
    CDispPtr<DicomConnections> connections = Make<DicomConnections>();
    for (const CDispPtr<DicomConnection>& connection : LiveConnectionList()) {
        connections->Items().Add(connection);
    }
    return connections;
}

const ClassDescription& DicomConnections::Class() {
    static const ClassDescription description{
        "DicomConnections",
        ClassNumber::DicomConnections,
        "A list of connections",
        {
            Get<&Count>(1, "Count", "The number of connections"),
            ObjectTypeProperty(2),
            Method<&Add>(3, "Add", {"Connection"}, "Appends a connection"),
            Method<&Remove>(4, "Remove", {"Index"}, "Removes a connection"),
            Get<&Item>(5, "Item", {"Index"}, "The connection at a position, from 1").Default("_Item"),
            Method<&Move>(6, "Move", {"Index", "Destination"}, "Moves a connection to another position"),
            Method<&Clear>(200, "Clear", "Removes every connection"),
            Method<&AddNew>(203, "AddNew", "Appends a new stand-alone connection and returns it"),
            Field<&DicomConnections::hostTag_>(204, "Tag", "Any value of the host's own"),
            Method<&IndexOf>(205, "IndexOf", {"Object"}, "The first position of a connection; 0 when it is no member"),
            NewEnumProperty<DicomConnections>(),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
