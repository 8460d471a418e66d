/*
 * Lets the host read a connection's state, and set the few parts of it that are writable. The
 * getters fetch their values from the connection's state or its runner at each read and keep
 * nothing themselves. Among them, only Contexts calls Wait first, so the others can be polled for
 * progress while an operation runs. Small templates make one function per member pointer, which
 * lets a row of a table name the field or getter that it shows. ConnectionProperties joins the
 * three tables into one list.
 */
#include <string>

#include "data/element_value.h"
#include "net/connection_members.h"
#include "net/dicom_contexts.h"
#include "net/operation_runner.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

// Raises an error when there is no association, so the address properties fail then, while the
// byte counters below still give a number.
AssociationAddresses Addresses(DicomConnection& self) {
    const SmartPtr<CAssociationSocket> association = self.State().MainAssociation();
    if (!association) {
        ThrowDicomError(Error::NoAssociationOpen);
    }
    return association->Addresses();
}

// One function per text field: AddressText<&Parts::remote> is the getter behind RemoteIP. The text
// is returned by value, since the addresses it comes from last no longer than the statement.
template <std::string AssociationAddresses::*Part>
std::string AddressText(DicomConnection& self) {
    return Addresses(self).*Part;
}

long LocalPort(DicomConnection& self) {
    return Addresses(self).localPort;
}

CInterfacePtr<IDispatch> RemoteCertificate(DicomConnection& self) {
    return self.State().RemoteCertificate();
}

std::uint64_t BytesReceived(DicomConnection& self) {
    const SmartPtr<CAssociationSocket> association = self.State().SendingAssociation();
    return association ? association->BytesReceived() : 0;
}

std::uint64_t BytesSent(DicomConnection& self) {
    const SmartPtr<CAssociationSocket> association = self.State().SendingAssociation();
    // An association takes precedence: after a SaveImage with a sending association present, this
    // is still the association's count, and the saved bytes show only without one.
    return association ? association->BytesSent() : self.State().BytesSaved();
}

template <auto Counter>
long Low31Bits(DicomConnection& self) {
    // The mask keeps the result from turning negative, at the price of starting again from 0 every
    // 2 GB. With the 32-bit long of Windows, 2147483647 stays as it is, 2147483648 gives 0 and
    // 2147483653 gives 5.
    return static_cast<long>(Counter(self) & LONG_MAX);
}

template <auto Counter>
double AsDouble(DicomConnection& self) {
    // A double holds whole numbers exactly up to 2^53, far beyond the range of the masked long.
    return static_cast<double>(Counter(self));
}

CDispPtr<DicomContexts> Contexts(DicomConnection& self) {
    // A SetDestination that is still running would otherwise be caught in the middle of its
    // negotiation.
    self.Runner().Wait();
    return Make<DicomContexts>(self.State().SendingContexts());
}

std::vector<Member> AssociationProperties() {
    using Parts = AssociationAddresses;
    return {
        Get<&DicomConnection::AssociationNumber>(8, "Association", "The association's number in events and the log"),
        Get<&Contexts>(111, "Contexts", "The presentation contexts, to be proposed or as negotiated"),
        Get<&Low31Bits<&BytesReceived>>(204, "BytesReceived", "The bytes that the association has read"),
        Get<&Low31Bits<&BytesSent>>(205, "BytesSent", "The bytes that the association, or else SaveImage, has written"),
        Get<&AddressText<&Parts::callingAE>>(211, "CallingAET", "The calling AE title"),
        Get<&AddressText<&Parts::remote>>(212, "RemoteIP", "The address of the peer"),
        Get<&AddressText<&Parts::calledAE>>(215, "CalledAET", "The called AE title"),
        Get<&RemoteCertificate>(501, "RemoteCertificate", "The certificate that the peer has shown over TLS"),
        Get<&AsDouble<&BytesReceived>>(504, "BytesReceivedDouble", "BytesReceived, for counts beyond 2 GB"),
        Get<&AsDouble<&BytesSent>>(505, "BytesSentDouble", "BytesSent, for counts beyond 2 GB"),
        Get<&AddressText<&Parts::local>>(506, "LocalIP", "The address of this end of the association"),
        Get<&LocalPort>(507, "LocalPort", "The port of this end of the association"),
    };
}

// The auto return type drops any reference, so the host gets a copy of the field and not a view
// into the request.
template <auto Part>
auto RequestPart(DicomConnection& self) {
    return self.State().ShownRequest().*Part;
}

CDispPtr<DicomDataSet> Command(DicomConnection& self) {
    // Each read wraps the command in a new data set object, so two reads do not give the host the
    // same object.
    return Make<DicomDataSet>(self.State().Request().command);
}

std::string Destination(DicomConnection& self) {
    return self.State().Request().command->GetString(tag::MoveDestination);
}

bool Cancelled(DicomConnection& self) {
    return self.State().IsCancelled();
}

std::string MetaSOPClass(DicomConnection& self) {
    return self.State().MetaSOPClass();
}

void SetMetaSOPClass(DicomConnection& self, const std::string& sopClass) {
    self.State().SetMetaSOPClass(sopClass);
}

template <auto Counter>
long Count(DicomConnection& self) {
    return self.State().Counts().*Counter;
}

template <auto Counter>
void SetCount(DicomConnection& self, long count) {
    self.State().Counts().*Counter = count;
}

// Takes the counter once for both directions, so a property cannot read one count and write
// another.
template <auto Counter>
Member CountProperty(DISPID id, const char* name, const char* help) {
    return Property<&Count<Counter>, &SetCount<Counter>>(id, name, help);
}

std::vector<Member> RequestProperties() {
    using Request = IncomingRequest;
    // The four counts and MetaSOPClass can be written by the host; the other rows are read-only.
    return {
        CountProperty<&SubOperations::completed>(2, "NumberCompleted", "The images stored with success"),
        CountProperty<&SubOperations::failed>(3, "NumberFailed",
                                              "The images that could not be sent, or that the receiver refused"),
        CountProperty<&SubOperations::warning>(4, "NumberWarning", "The images stored with a warning"),
        CountProperty<&SubOperations::remaining>(5, "NumberRemaining", "The images still to be sent"),
        Get<&RequestPart<&Request::operation>>(6, "Operation", "The incoming request's command, such as C-FIND"),
        Get<&RequestPart<&Request::root>>(7, "Root", "The query root of the incoming request"),
        Get<&RequestPart<&Request::failures>>(9, "Failures", "Holds the list of the instances that were refused"),
        Get<&RequestPart<&Request::errors>>(10, "Errors", "The comment and offending elements for a failure status"),
        Get<&RequestPart<&Request::dataSet>>(11, "Request", "The data set of the incoming request"),
        Get<&Destination>(17, "Destination", "The AE title to which an incoming C-MOVE wants the images"),
        Property<&MetaSOPClass, &SetMetaSOPClass>(102, "MetaSOPClass", "The SOP class of a normalised request"),
        Get<&Cancelled>(125, "Cancelled", "Whether the peer has cancelled the incoming request"),
        Get<&Command>(126, "Command", "The command set of the incoming request"),
        Get<&RequestPart<&Request::moveOriginator>>(210, "MoveOriginator",
                                                    "The connection whose Move has caused the incoming C-STORE"),
    };
}

template <auto Getter>
auto OfRunner(DicomConnection& self) {
    // The parentheses are needed, because a call binds tighter than .* does. Unlike RequestPart,
    // which reads a field, this and OfResults call a member function.
    return (self.Runner().*Getter)();
}

template <auto Getter>
auto OfResults(DicomConnection& self) {
    return (self.State().Results().*Getter)();
}

void SetMode(DicomConnection& self, hvConnectionMode mode) {
    self.Runner().SetMode(mode);
}

Variant Status(DicomConnection& self) {
    // Statuses returns a copy, so the test for emptiness and the array see the same list, even if
    // a response arrives in between. Without responses the host gets the NoNumbers value in place
    // of an array.
    const std::vector<long> statuses = self.State().Results().Statuses();
    return statuses.empty() ? Variant(NoNumbers) : MakeArray(std::span(statuses));
}

long LastStatus(DicomConnection& self) {
    const std::vector<long> statuses = self.State().Results().Statuses();
    // A status is read from an unsigned 16-bit element, so it lies between 0 and 65535 and -1
    // cannot be mistaken for one. The single copy also keeps back() from meeting a list that has
    // been cleared since the test.
    return statuses.empty() ? -1 : statuses.back();
}

std::vector<Member> OperationProperties() {
    using Results = ConnectionResults;
    using Runner = OperationRunner;
    return {
        Get<&OfRunner<&Runner::IsReady>>(12, "isReady", "Whether the last operation has ended"),
        Get<&Status>(14, "Status", "The status of every response to the last operation"),
        Get<&OfRunner<&Runner::LastAction>>(15, "LastAction", "The name of the last operation"),
        Get<&OfResults<&Results::DataSet>>(101, "ReturnedDataSet", "The data set of the last normalised response"),
        Get<&OfResults<&Results::InstanceUID>>(103, "LastInstanceUID", "The instance of the last normalised request"),
        Get<&OfResults<&Results::DataSets>>(110, "ReturnedDataSets", "The identifiers from the last Find or Move"),
        Get<&OfResults<&Results::Images>>(118, "ReturnedImages", "The images from the last Get or ReadURL"),
        Property<&OfRunner<&Runner::Mode>, &SetMode>(201, "Mode", "Whether methods wait for their operation"),
        Get<&OfResults<&Results::Responses>>(207, "ReturnedResponses", "Every response to the last operation"),
        Get<&LastStatus>(208, "LastStatus", "The status of the last response; -1 when there is none"),
        Get<&OfRunner<&Runner::LastError>>(209, "LastError", "Why the last operation failed; empty after success"),
    };
}

}  // namespace

std::vector<Member> ConnectionProperties() {
    std::vector<Member> members;
    // The elements of an initializer list are const, so the members are copied into the result and
    // not moved. They keep the order of the groups.
    for (const std::vector<Member>& group : {AssociationProperties(), RequestProperties(), OperationProperties()}) {
        members.insert(members.end(), group.begin(), group.end());
    }
    return members;
}

}  // namespace halvane
