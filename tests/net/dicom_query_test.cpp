#include <gtest/gtest.h>

#include "platform/format.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

Value Query(const char* root, const char* level) {
    Value query = Create("DicomQuery");
    query.Put("Root", root);
    query.Put("Level", level);
    query.Put("Node", Loopback);
    query.Put("Port", FreePort());
    return query;
}

std::string Tags(const Value& dataSet) {
    std::string tags;
    for (const Value& attribute : dataSet.Get("Attributes").Items()) {
        tags += Format("%04X%04X ", attribute.Get("Group").Long(), attribute.Get("Element").Long());
    }
    return tags;
}

TEST(DicomQuery, TheIdentifierHoldsTheKeysOfItsLevel) {
    EXPECT_EQ(Tags(Create("DicomQuery").Call("QueryDataSet")),
              "00080052 00080054 00100010 00100020 00100030 00100040 ");
    EXPECT_EQ(Tags(Query("study", "Study").Call("QueryDataSet")),
              "00080020 00080030 00080050 00080052 00080054 00080090 00081030 00100010 00100020 00100030 00100040 "
              "00101010 00101020 00101030 0020000D 00200010 ");
    EXPECT_EQ(Tags(Query("STUDY", "SERIES").Call("QueryDataSet")),
              "00080052 00080054 00080060 0008103E 00100020 00180015 0020000D 0020000E 00200011 ");

    const Value query = Query("PATIENT", "IMAGE");
    query.Put("InstanceUID", "1.2.3");
    const Value identifier = query.Call("QueryDataSet");
    EXPECT_EQ(Tags(identifier),
              "00080016 00080018 00080052 00080054 00100020 0020000D 0020000E 00200013 00280002 00280010 00280011 "
              "00280100 00280101 00280103 ");
    EXPECT_EQ(identifier.Get("InstanceUID").Text(), "");
}

TEST(DicomQuery, ABadRootOrLevelIsRefusedBeforeConnectingAndAnAbsentPeerIsReportedToTheCaller) {
    const struct {
        const char* method;
        const char* root;
        const char* level;
        Error error;
    } cases[] = {
        {"DoQuery", "STUDY", "PATIENT", Error::IllegalRootAndQueryLevel},
        {"DoQuery", "PATIENT/STUDY", "SERIES", Error::IllegalRootAndQueryLevel},
        {"DoQuery", "worklist", "PATIENT", Error::WorklistNeedsRawQuery},
        {"GetImages", "WORKLIST", "PATIENT", Error::InvalidQueryRoot},
        {"DoQuery", "PATIENT/STUDY", "STUDY", Error::TcpConnectFailed},
        {"MoveImages", "STUDY", "STUDY", Error::TcpConnectFailed},
    };
    for (const auto& given : cases) {
        EXPECT_EQ(ErrorOf([&] { Query(given.root, given.level).Call(given.method); }), given.error)
            << given.method << ' ' << given.root << ' ' << given.level;
    }
}

}  // namespace
}  // namespace halvane::test
