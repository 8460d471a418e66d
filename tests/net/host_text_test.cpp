#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

// Windows would send "Lodz" and "??*" in their place, and in a C-FIND identifier "?" matches any character.
const wchar_t* const Unheld[] = {L"\u0141\u00F3d\u017A", L"\u5C71\u7530*"};

TEST(HostText, ThatTheCodePageCannotHoldIsRefusedForAQueryKeyOrAnyOtherTextToBeSent) {
    const struct {
        const char* object;
        const char* property;
    } properties[] = {
        {"DicomQuery", "Sex"},
        {"DicomQuery", "DateOfBirth"},
        {"DicomQuery", "StudyDate"},
        {"DicomQuery", "StudyUID"},
        {"DicomQuery", "SeriesUID"},
        {"DicomQuery", "InstanceUID"},
        {"DicomQuery", "Root"},
        {"DicomQuery", "Level"},
        {"DicomQuery", "Destination"},
        {"DicomQuery", "CallingAE"},
        {"DicomQuery", "CalledAE"},
        {"DicomQuery", "Node"},
        {"DicomPrint", "CallingAE"},
        {"DicomPrint", "CalledAE"},
        {"DicomPrint", "Node"},
        {"DicomPrint", "FilmSize"},
        {"DicomPrint", "Orientation"},
        {"DicomPrint", "Format"},
        {"DicomPrint", "AnnotationFormat"},
        {"DicomConnection", "CoercionSOP"},
    };
    for (const auto& [object, property] : properties) {
        const Value holder = Create(object);
        holder.Put(property, "STUDY");
        for (const wchar_t* text : Unheld) {
            SCOPED_TRACE(testing::Message() << object << '.' << property << ' ' << Narrow(text, CP_UTF8));
            EXPECT_EQ(ErrorOf([&] { holder.Put(property, text); }), Error::TextNotInCharacterSet);
            EXPECT_EQ(holder.Get(property).Text(), "STUDY");
        }
    }

    // The identifier names a character set for keys of Patient's Name and Patient ID, so only what none holds is
    // refused.
    const Value query = Create("DicomQuery");
    for (const char* property : {"Name", "PatientID"}) {
        query.Put(property, "DOE*");
        EXPECT_EQ(ErrorOf([&] { query.Put(property, L"DOE\xD800*"); }), Error::TextNotInCharacterSet);
        EXPECT_EQ(query.Call("QueryDataSet").Get(property).Text(), "DOE*");
    }
}

// Each would otherwise fail for want of an association, or go out. A name that Windows changed would name another.
TEST(HostText, ThatTheCodePageCannotHoldIsRefusedByAMethodBeforeItStartsAnything) {
    const Value print = Create("DicomPrint");
    const Value connection = Create("DicomConnection");
    const Value identifier = Create("DicomDataSet");
    const Value directory = Create("DicomDataSet");
    const Value image = Create("DicomImage");
    image.Put("InstanceUID", "1.2.3");
    const struct {
        const char* name;
        std::function<void(const std::wstring& text)> call;
    } methods[] = {
        {"AddAnnotation", [&](const std::wstring& text) { print.Call("AddAnnotation", 1, text); }},
        {"Move", [&](const std::wstring& text) { connection.Call("Move", "PATIENT", text, identifier); }},
        {"NCreate", [&](const std::wstring& text) { connection.Call("NCreate", text, "1.2.3", identifier); }},
        {"NAction", [&](const std::wstring& text) { connection.Call("NAction", "1.2.3", text, 1, identifier); }},
        {"NDelete", [&](const std::wstring& text) { connection.Call("NDelete", "1.2.3", text); }},
        {"SetDestination",
         [&](const std::wstring& text) { connection.Call("SetDestination", Loopback, 104, text, "PEER"); }},
        {"SetDestination",
         [&](const std::wstring& text) { connection.Call("SetDestination", text, 104, "ME", "PEER"); }},
        {"Send", [&](const std::wstring& text) { identifier.Call("Send", Loopback, 104, "ME", text); }},
        {"Echo", [&](const std::wstring& text) { Create("DicomGlobal").Call("Echo", Loopback, 104, text, "PEER"); }},
        {"AddToDirectory",
         [&](const std::wstring& text) {
             directory.Call("AddToDirectory", image, L"IMAGES\\" + text, "1.2.840.10008.1.2.1", 0);
         }},
    };
    for (const auto& [name, call] : methods) {
        for (const wchar_t* text : Unheld) {
            SCOPED_TRACE(testing::Message() << name << ' ' << Narrow(text, CP_UTF8));
            EXPECT_EQ(ErrorOf([&] { call(text); }), Error::TextNotInCharacterSet);
        }
    }
    EXPECT_EQ(print.Get("Annotations").Get("Count").Long(), 0);
    EXPECT_EQ(connection.Get("LastAction").Text(), "None");
    EXPECT_EQ(directory.Get("Children").Get("Count").Long(), 0);
}

}  // namespace
}  // namespace halvane::test
