#include <gmock/gmock.h>

#include <thread>

#include "module/dicom_global.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

/// A copy of the built module, so that no other test's objects or settings are in it.
class Exports : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(BuildFolder() / "Halvane.ocx", path_);
        module_ = LoadLibraryW(path_.c_str());
        ASSERT_TRUE(module_);
    }

    void TearDown() override {
        EXPECT_EQ(CanUnloadNow(), S_OK);
        FreeLibrary(module_);
        EXPECT_FALSE(IsLoaded());
    }

    template <class Result, class... Arguments>
    Result Call(const char* name, Arguments... arguments) const {
        void* address = reinterpret_cast<void*>(GetProcAddress(module_, name));
        return reinterpret_cast<Result(WINAPI*)(Arguments...)>(address)(arguments...);
    }

    bool IsLoaded() const { return GetModuleHandleW(path_.c_str()) != nullptr; }
    HRESULT CanUnloadNow() const { return Call<HRESULT>("DllCanUnloadNow"); }

    Value NewObject(const char* name) const {
        return Variant(CInterfacePtr<IDispatch>::Adopt(Call<IDispatch*>("CreateNewObject", name)));
    }

    CInterfacePtr<IClassFactory> Factory(CLSID id = DicomGlobal::Class().ClassId(), HRESULT expected = S_OK) const {
        CInterfacePtr<IClassFactory> factory;
        EXPECT_EQ(Call<HRESULT>("DllGetClassObject", &id, &IID_IClassFactory, factory.Receive()), expected);
        return factory;
    }

    TempFolder folder_;
    std::filesystem::path path_ = folder_ / "Copy.ocx";
    HMODULE module_ = nullptr;
};

TEST_F(Exports, UnloadingWaitsForTheLastFactoryAndObject) {
    EXPECT_EQ(CanUnloadNow(), S_OK);
    CInterfacePtr<IClassFactory> factory = Factory();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    CInterfacePtr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(object.Receive())), S_OK);
    factory.Release();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    object.Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(Exports, AServerLockOutlivesItsFactoryAndASpareUnlockIsRefused) {
    Factory()->LockServer(TRUE);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Factory()->LockServer(FALSE);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    const Value object = NewObject("DicomGlobal");
    EXPECT_EQ(Factory()->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
}

TEST_F(Exports, FactoriesRefuseUnknownClassesInterfacesAndAggregation) {
    EXPECT_FALSE(Factory(IID_IStream, CLASS_E_CLASSNOTAVAILABLE));
    const CInterfacePtr<IClassFactory> factory = Factory();
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IStream, &object), E_NOINTERFACE);
}

TEST_F(Exports, CreateNewObjectIgnoresCase) {
    for (const char* name : {"DicomGlobal", "dicomglobal", "DICOMGLOBAL"}) {
        EXPECT_EQ(NewObject(name).Get("ObjectType").Text(), "DicomGlobal");
    }
}

TEST_F(Exports, CreateNewObjectReportsAnUnknownNameThroughTheThread) {
    for (const char* name : {"DICOM", "DicomGlobals", "", static_cast<const char*>(nullptr)}) {
        const IDispatch* object = Call<IDispatch*>("CreateNewObject", name);
        const auto code = static_cast<HRESULT>(GetLastError());
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(code, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200 + 1006));

        CInterfacePtr<IErrorInfo> error;
        ASSERT_EQ(GetErrorInfo(0, error.Receive()), S_OK);
        Bstr description;
        error->GetDescription(description.Receive());
        EXPECT_EQ(Narrow(description.View()), "Invalid New type requested");
    }
}

TEST_F(Exports, ARunningModuleSurvivesFreeLibrary) {
    const Value object = NewObject("DicomGlobal");
    FreeLibrary(module_);
    ASSERT_TRUE(IsLoaded());
    EXPECT_EQ(object.Get("ObjectType").Text(), "DicomGlobal");
    LoadLibraryW(path_.c_str());
}

TEST_F(Exports, WhatTheHostHasSetSurvivesARestart) {
    NewObject("DicomGlobal").Put("EnableExtendedNegotiation", true);
    NewObject("DicomGlobal").Put("RegWord", "BlockSize", 512);
    ASSERT_EQ(CanUnloadNow(), S_OK);
    EXPECT_TRUE(NewObject("DicomGlobal").Get("EnableExtendedNegotiation").Bool());
    EXPECT_EQ(NewObject("DicomGlobal").Get("RegWord", "BlockSize").Long(), 512);
}

TEST_F(Exports, StartUpInitialisesComOnlyForAHostThatHasNot) {
    for (const bool hostInitialises : {true, false}) {
        std::thread([&] {
            if (hostInitialises) {
                CoInitialize(nullptr);
            }
            NewObject("DicomGlobal");
            APTTYPE apartment{};
            APTTYPEQUALIFIER qualifier{};
            EXPECT_EQ(CoGetApartmentType(&apartment, &qualifier), S_OK);
            CoUninitialize();
            EXPECT_EQ(CoGetApartmentType(&apartment, &qualifier), CO_E_NOTINITIALIZED);
            EXPECT_EQ(CanUnloadNow(), S_OK);
        }).join();
    }
}

}  // namespace
}  // namespace halvane::test
