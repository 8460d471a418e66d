#include <gmock/gmock.h>
#include <xmmintrin.h>

#include "com/dispatch_call.h"
#include "data/sources.h"
#include "data/tags.h"
#include "frame/uids.h"
#include "frame/version.h"
#include "platform/format.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/module_copy.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;

constexpr long English = 1033;
constexpr long German = 1031;

/// Calls RefCount without touching the object, as a compiled host does.
long RefCount(const Value& global, IUnknown* object, long change) {
    constexpr DISPID RefCountId = 504;
    VARIANT lastFirst[] = {Variant(change), {}};
    lastFirst[1].vt = VT_UNKNOWN;
    lastFirst[1].punkVal = object;
    DISPPARAMS call{lastFirst, nullptr, 2, 0};
    Value count;
    ExceptionInformation exception;
    const HRESULT result =
        global.pdispVal->Invoke(RefCountId, IID_NULL, 0, DISPATCH_METHOD, &call, &count, &exception, nullptr);
    if (FAILED(result)) {
        throw HostError(result, exception);
    }
    return count.Long();
}

HostError FailureOfRefCount(IUnknown* object) {
    try {
        RefCount(Create("DicomGlobal"), object, 0);
    } catch (const HostError& error) {
        return error;
    }
    throw std::logic_error("The call succeeded");
}

TEST(DicomGlobal, DescribesItselfAndTheErrors) {
    const Value global = Create("DicomGlobal");
    EXPECT_EQ(global.Get("Version").Text(), "4.2.191.2V");
    EXPECT_EQ(global.Get("ObjectType").Text(), "DicomGlobal");
    EXPECT_EQ(global.Call("ErrorString", 83).Text(), "Invalid Object Type - %s expected");
    EXPECT_EQ(global.Call("ErrorString", 0x10000 + 83).Text(), "");
}

TEST(DicomGlobal, WhatIsSetThroughOneIsSeenThroughAnother) {
    const Value one = Create("DicomGlobal");
    const Value other = Create("DicomGlobal");
    EXPECT_EQ(other.Get("RegWord", "Shared/Word").Long(), 0);
    one.Put("RegWord", "shared\\word", -5);
    EXPECT_EQ(other.Get("RegWord", "Shared/Word").Long(), -5);
    one.Put("RegString", "SharedText", L"\u753B");
    EXPECT_EQ(other.Get("RegString", "SharedText").WideText(), L"\u753B");

    const Value directions = one.Get("DirectionStrings");
    EXPECT_EQ(directions.Text(), R"(R\L\A\P\I\S)");
    one.Put("DirectionStrings", L"\u53F3\\\u5DE6");
    EXPECT_EQ(other.Get("DirectionStrings").WideText(), L"\u53F3\\\u5DE6");
    one.Put("DirectionStrings", directions);

    for (const bool enable : {true, false}) {
        one.Put("EnableExtendedNegotiation", enable);
        EXPECT_EQ(other.Get("EnableExtendedNegotiation").Bool(), enable);
    }
}

// A copy of the module in which nothing has read these settings yet, which is where the host's read once fixed them.
TEST(DicomGlobal, ReadingASettingThatNothingHasFixedLeavesTheModulesDefaultInForce) {
    const ModuleCopy module;
    const Value global = module.NewObject("DicomGlobal");
    for (const char* name : {"JpegQuality", "ChangeLossyUIDs"}) {
        EXPECT_EQ(global.Get("RegWord", name).Long(), 0) << name;
    }
    for (const char* name : {"ImplementationUID", "ImplementationName"}) {
        EXPECT_EQ(global.Get("RegString", name).Text(), "") << name;
    }

    const TempFolder folder;
    const Value image = module.NewObject("DicomImages").Call("ReadFile", SampleFile("CT_small.dcm").wstring());
    const std::wstring byDefault = folder / "default.dcm";
    const std::wstring atDefault = folder / "95.dcm";
    image.Call("WriteFile", byDefault, true, uid::JPEGExtended);
    image.Call("WriteFile", atDefault, true, uid::JPEGExtended, 95);
    const Value copy = module.NewObject("DicomImages").Call("ReadFile", byDefault);
    EXPECT_EQ(copy.Get("Pixels").Bytes(),
              module.NewObject("DicomImages").Call("ReadFile", atDefault).Get("Pixels").Bytes());
    EXPECT_NE(copy.Get("InstanceUID").Text(), image.Get("InstanceUID").Text());

    const SmartPtr<CMessage> meta = ReadDataSetFile(byDefault)->Command();
    EXPECT_EQ(meta->GetString(tag::ImplementationClassUID), std::string(uid::MakerRoot) + ".1.1." + ModuleVersion);
    EXPECT_EQ(meta->GetString(tag::ImplementationVersionName), std::string("HLVANE") + ModuleVersion);
    EXPECT_EQ(global.Get("RegWord", "JpegQuality").Long(), 95) << "the value now in force";
}

TEST(DicomGlobal, StartsTheLogWhichTakesTheHostsLinesAndErrors) {
    const TempFolder folder;
    const Value global = Create("DicomGlobal");
    global.Put("RegString", "LogLocation", folder.Path().native());
    global.Put("RegWord", "LogLevel", 9);
    global.Put("RegWord", "Log", 1);
    global.Call("Log", 3, "100%s wanted");
    global.Call("Log", 2, "unwanted");
    FailureOfRefCount(nullptr);
    global.Put("RegWord", "Log", 0);

    EXPECT_THAT(ReadText(*std::filesystem::directory_iterator(folder.Path())),
                testing::AllOf(HasSubstr("(0) 100%s wanted\r\n"), testing::Not(HasSubstr("unwanted")),
                               HasSubstr("(0) Invalid Object Type - IUnknown expected\r\n"),
                               HasSubstr("(0) SetReg: LOG =0\r\n")));
}

TEST(DicomGlobal, RefCountChangesAndTellsTheHostsOwnCount) {
    const Value global = Create("DicomGlobal");
    const Value other = Create("DicomGlobal");
    for (IUnknown* object : {other.Object(), global.Object()}) {
        EXPECT_EQ(RefCount(global, object, 0), 1);
        EXPECT_EQ(RefCount(global, object, 3), 4);
        EXPECT_EQ(RefCount(global, object, -1), 3);
        EXPECT_EQ(RefCount(global, object, -2), 1);
    }
    EXPECT_EQ(RefCount(global, Create("DicomGlobal").Detach().punkVal, LONG_MIN), 0) << "it stops at a dead object";
}

TEST(DicomGlobal, AnErrorReachesTheClientInTheConfiguredLanguage) {
    const HostError english = FailureOfRefCount(nullptr);
    EXPECT_EQ(english.result, DISP_E_EXCEPTION);
    EXPECT_EQ(english.code, 1083);
    EXPECT_EQ(english.helpContext, 0x150082U);
    EXPECT_EQ(english.description, "Invalid Object Type - IUnknown expected");

    const ScopedSetting language("Language", German, English);
    const HostError german = FailureOfRefCount(nullptr);
    EXPECT_EQ(german.code, 1083);
    EXPECT_NE(german.description, english.description);
    EXPECT_EQ(german.description, Format(Create("DicomGlobal").Call("ErrorString", 83).Text(), "IUnknown"));
}

TEST(DicomGlobal, AProcessorFaultInAMemberIsAnErrorThatTheHostSurvives) {
    void* noMethods = nullptr;
    for (int time = 0; time < 2; ++time) {
        const HostError error = FailureOfRefCount(reinterpret_cast<IUnknown*>(&noMethods));
        EXPECT_EQ(error.code, 1097);
        EXPECT_THAT(error.description, testing::StartsWith("System error 0xc0000005 : Access violation at "));
    }
    EXPECT_EQ(Create("DicomGlobal").Get("ObjectType").Text(), "DicomGlobal");
}

/// A host's own choice: denormals flushed to zero and read as zero, and the x87 unit at full precision, rounding up.
struct FloatingPointModes {
    unsigned mxcsr = 0x9FC0;
    std::uint16_t x87Control = 0x0B7F;

    static FloatingPointModes Current() {
        FloatingPointModes modes{.mxcsr = _mm_getcsr() & ~_MM_EXCEPT_MASK};
        asm volatile("fnstcw %0" : "=m"(modes.x87Control));
        return modes;
    }

    void Set() const {
        _mm_setcsr(mxcsr);
        asm volatile("fldcw %0" : : "m"(x87Control));
    }

    bool operator==(const FloatingPointModes&) const = default;
};

TEST(DicomGlobal, AFaultInAMemberOrInAPluginGivesTheHostBackItsFloatingPointModes) {
    void* noMethods = nullptr;
    const struct {
        const char* where;
        std::function<void()> fail;
    } faults[] = {
        {"a member", [&] { FailureOfRefCount(reinterpret_cast<IUnknown*>(&noMethods)); }},
        {"a plug-in",
         [] {
             const ScopedPlugin careless(std::string("Decompress\\") + uid::RLELossless, L"careless_plugin.dll",
                                         L"WriteNowhere");
             const Value image = Create("DicomImages").Call("ReadFile", SampleFile("MR_small_RLE.dcm").wstring());
             EXPECT_THROW(image.Get("Pixels"), HostError);
         }},
    };
    const FloatingPointModes before = FloatingPointModes::Current();
    const FloatingPointModes host;
    for (const auto& [where, fail] : faults) {
        host.Set();
        fail();
        const FloatingPointModes after = FloatingPointModes::Current();
        before.Set();
        EXPECT_EQ(after, host) << where << ": MXCSR " << std::hex << after.mxcsr << ", x87 " << after.x87Control;
    }
}

}  // namespace
}  // namespace halvane::test
