#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/host.h"

namespace halvane::test {
namespace {

// Windows would send "Lodz" and "??*" in their place, and in a C-FIND identifier "?" matches any character.
const wchar_t* const Unheld[] = {L"\u0141\u00F3d\u017A", L"\u5C71\u7530*"};

TEST(HostText, ThatTheCodePageCannotHoldIsRefusedForAQueryKeyOrAnyOtherTextToBeSent) {
    const struct {
        const char* object;
        const char* property;
    } properties[] = {
        {"DicomQuery", "Name"},
        {"DicomQuery", "PatientID"},
        {"DicomQuery", "Sex"},
        {"DicomQuery", "DateOfBirth"},
        {"DicomQuery", "StudyDate"},
        {"DicomQuery", "StudyUID"},
        {"DicomQuery", "SeriesUID"},
        {"DicomQuery", "InstanceUID"},
        {"DicomQuery", "Root"},
        {"DicomQuery", "Level"},
        {"DicomQuery", "Destination"},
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
            EXPECT_EQ(ErrorOf([&] { holder.Put(property, text); }), Error::TextNotInCodePage);
            EXPECT_EQ(holder.Get(property).Text(), "STUDY");
        }
    }

    const Value query = Create("DicomQuery");
    query.Put("Name", "DOE*");
    EXPECT_EQ(ErrorOf([&] { query.Put("Name", Unheld[1]); }), Error::TextNotInCodePage);
    const Value identifier = query.Call("QueryDataSet");
    EXPECT_EQ(identifier.Get("Name").Text(), "DOE*");
}

// Each would otherwise fail for want of an association, or go out.
TEST(HostText, ThatTheCodePageCannotHoldIsRefusedByAMethodBeforeItStartsAnything) {
    const Value print = Create("DicomPrint");
    const Value connection = Create("DicomConnection");
    const Value identifier = Create("DicomDataSet");
    const struct {
        const char* name;
        std::function<void(const std::wstring& text)> call;
    } methods[] = {
        {"AddAnnotation", [&](const std::wstring& text) { print.Call("AddAnnotation", 1, text); }},
        {"Move", [&](const std::wstring& text) { connection.Call("Move", "PATIENT", text, identifier); }},
        {"NCreate", [&](const std::wstring& text) { connection.Call("NCreate", text, "1.2.3", identifier); }},
        {"NAction", [&](const std::wstring& text) { connection.Call("NAction", "1.2.3", text, 1, identifier); }},
        {"NDelete", [&](const std::wstring& text) { connection.Call("NDelete", "1.2.3", text); }},
    };
    for (const auto& [name, call] : methods) {
        for (const wchar_t* text : Unheld) {
            SCOPED_TRACE(testing::Message() << name << ' ' << Narrow(text, CP_UTF8));
            EXPECT_EQ(ErrorOf([&] { call(text); }), Error::TextNotInCodePage);
        }
    }
    EXPECT_EQ(print.Get("Annotations").Get("Count").Long(), 0);
    EXPECT_EQ(connection.Get("LastAction").Text(), "None");
}

}  // namespace
}  // namespace halvane::test
