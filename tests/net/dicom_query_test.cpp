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

/// Empty for an element that is absent.
std::string RawText(const Value& dataSet, long group, long element) {
    const Value attribute = dataSet.Get("Attributes").Get("Item", group, element);
    if (!attribute.Get("Exists").Bool()) {
        return "";
    }
    const std::vector<std::uint8_t> bytes = attribute.Get("RawData", 0).Bytes();
    return {bytes.begin(), bytes.end()};
}

// A peer takes an identifier without Specific Character Set to be in the default repertoire, ASCII.
TEST(DicomQuery, AnIdentifierWithKeysBeyondAsciiNamesTheFirstOfTwoSetsThatHoldsThemAll) {
    const struct {
        const char* level;
        const wchar_t* name;
        const wchar_t* patientId;
        const char* characterSet;
        std::string_view nameBytes;
        std::string_view patientIdBytes;
    } cases[] = {
        {"PATIENT", L"DOE*", L"ID1", "", "DOE*", "ID1 "},
        {"PATIENT", L"\u00D1and\u00FA*", L"ID1", "ISO_IR 100",
         "\xD1"
         "and\xFA*",
         "ID1 "},
        {"PATIENT", L"\u0141\u00F3d\u017A*", L"ID1", "ISO_IR 192",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA*",
         "ID1 "},
        {"PATIENT", L"\u00D1and\u00FA*", L"\u5C71\u7530", "ISO_IR 192",
         "\xC3\x91"
         "and\xC3\xBA*",
         "\xE5\xB1\xB1\xE7\x94\xB0"},
        {"STUDY", L"\u0141\u00F3d\u017A*", L"ID1", "", "", "ID1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameBytes);
        const Value query = Query("PATIENT", c.level);
        query.Put("Name", c.name);
        query.Put("PatientID", c.patientId);
        const Value identifier = query.Call("QueryDataSet");
        EXPECT_EQ(RawText(identifier, 0x0008, 0x0005), c.characterSet);
        EXPECT_EQ(RawText(identifier, 0x0010, 0x0010), c.nameBytes);
        EXPECT_EQ(RawText(identifier, 0x0010, 0x0020), c.patientIdBytes);
        EXPECT_EQ(query.Get("Name").WideText(), c.name);
    }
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
