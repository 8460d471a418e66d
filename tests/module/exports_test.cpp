/*
 * Loads a private copy of the module for each test and drives it through its exported functions,
 * class factories and the objects these hand out. The fixture's helpers wrap the exports and
 * return counted pointers or Values, so what a test still holds decides what DllCanUnloadNow
 * answers. Tests end with their objects released, since TearDown asks that question once more
 * before it unloads the copy. The later tests examine the viewer's windows, error reports, COM
 * start-up on a fresh thread and safe mode.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "module/dicom_global.h"
#include "platform/query_interface.h"
#include "support/control_host.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/module_copy.h"
#include "viewer/dicom_viewer.h"

#include <objsafe.h>

namespace halvane::test {
namespace {

/// A copy of the built module, so that no other test's objects or settings are in it.
class Exports : public testing::Test {
protected:
    // The test body's locals are gone by now, so S_FALSE here means a reference was leaked.
    // IsLoaded must be asked after Unload: it shows that no further load count keeps the library
    // in the process.
    void TearDown() override {
        EXPECT_EQ(CanUnloadNow(), S_OK);
        module_.Unload();
        EXPECT_FALSE(IsLoaded());
    }

    // Arguments go on with their deduced types and nothing checks them against the export, so a
    // call has to pass exactly the types that the function takes.
    template <class Result, class... Arguments>
    Result Call(const char* name, Arguments... arguments) const {
        return module_.Call<Result>(name, arguments...);
    }

    bool IsLoaded() const { return module_.IsLoaded(); }
    HRESULT CanUnloadNow() const { return Call<HRESULT>("DllCanUnloadNow"); }

    Value NewObject(const char* name) const { return module_.NewObject(name); }

    Value NewViewer(HWND parent) const {
        return Variant(CInterfacePtr<IDispatch>::Adopt(Call<IDispatch*>("CreateViewer", parent)));
    }

    // When a failure is expected the returned pointer stays empty, which a caller can test. A
    // mismatch is recorded without stopping the test, as ASSERT macros need a function that
    // returns void.
    CInterfacePtr<IClassFactory> Factory(CLSID id = DicomGlobal::Class().ClassId(), HRESULT expected = S_OK) const {
        CInterfacePtr<IClassFactory> factory;
        EXPECT_EQ(Call<HRESULT>("DllGetClassObject", &id, &IID_IClassFactory, factory.Receive()), expected);
        return factory;
    }

    ModuleCopy module_;
};

TEST_F(Exports, UnloadingWaitsForTheLastFactoryAndObject) {
    EXPECT_EQ(CanUnloadNow(), S_OK);
    CInterfacePtr<IClassFactory> factory = Factory();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    CInterfacePtr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(object.Receive())), S_OK);
    // The factory goes first, so that the object alone has to keep the module in use.
    factory.Release();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    object.Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// The factories are temporaries that die with their statements, so between the two calls nothing
// but the lock holds the module.
TEST_F(Exports, AServerLockOutlivesItsFactoryAndASpareUnlockIsRefused) {
    Factory()->LockServer(TRUE);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Factory()->LockServer(FALSE);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    const Value object = NewObject("DicomGlobal");
    // With an object alive, an unlock that simply took one off a common count would make the next
    // CanUnloadNow answer S_OK.
    EXPECT_EQ(Factory()->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
}

TEST_F(Exports, FactoriesRefuseUnknownClassesInterfacesAndAggregation) {
    EXPECT_FALSE(Factory(IID_IStream, CLASS_E_CLASSNOTAVAILABLE));
    const CInterfacePtr<IClassFactory> factory = Factory();
    void* object = nullptr;
    // Any non-null outer object asks for aggregation. IUnknown is the interface COM demands for
    // that, so the refusal can't be due to the interface.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IStream, &object), E_NOINTERFACE);
}

TEST_F(Exports, CreateNewObjectIgnoresCase) {
    for (const char* name : {"DicomGlobal", "dicomglobal", "DICOMGLOBAL"}) {
        EXPECT_EQ(NewObject(name).Get("ObjectType").Text(), "DicomGlobal");
    }
}

HWND WindowOf(const Value& viewer) {
    // The property is a 32-bit Long. Window handles have 32 significant bits on 64-bit Windows
    // too, so widening it restores the handle.
    return static_cast<HWND>(LongToHandle(viewer.Get("hWnd").Long()));
}

/// Both exports make the viewer's window of one class, with no cursor that would undo the host's.
void ExpectStandAloneViewerClass(HWND window) {
    wchar_t name[16]{};
    GetClassNameW(window, name, std::size(name));
    EXPECT_STREQ(name, L"VIEWER");
    EXPECT_EQ(GetClassLongW(window, GCL_STYLE), static_cast<DWORD>(CS_PARENTDC | CS_DBLCLKS));
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HCURSOR), 0);
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), 0);
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0);
    wchar_t title[16]{};
    GetWindowTextW(window, title, std::size(title));
    EXPECT_STREQ(title, L"VIEWER1");
}

/// In the coordinates of the parent's client area, or of the screen.
Rect PlaceOf(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // The rectangle is passed as its two corner points. With no parent both sides are the screen,
    // and the numbers stay as they are.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return Rect::Of(place);
}

TEST_F(Exports, CreateNewObjectGivesAViewerAHiddenTopWindow) {
    const Value viewer = NewObject("DicomViewer");
    const HWND window = WindowOf(viewer);
    ASSERT_TRUE(window);
    ExpectStandAloneViewerClass(window);
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_CHILD | WS_POPUP | WS_VISIBLE | WS_BORDER), 0);
    // The system gives a top window a caption, and makes it no narrower than that allows.
    const int width = std::max(100, GetSystemMetrics(SM_CXMINTRACK));
    // If SM_CXMINTRACK is 136, the right edge is at 236; if it is 80, the requested 100 stands and
    // the edge is at 200.
    EXPECT_EQ(PlaceOf(window), (Rect{100, 100, 100 + width, 300}));
}

TEST_F(Exports, CreateViewerMakesAVisibleChildWithABorder) {
    const OwnedWindow parent = TopWindow({400, 400});
    const Value viewer = NewViewer(parent.get());
    const HWND window = WindowOf(viewer);
    // GetDlgItem finds a child by its identifier, so this checks both the parent and the
    // identifier 99.
    ASSERT_EQ(window, GetDlgItem(parent.get(), 99));
    ExpectStandAloneViewerClass(window);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER);
    // A child isn't subject to the minimum width, so it is exactly 100 wide, from 100 to 200.
    EXPECT_EQ(PlaceOf(window), (Rect{100, 100, 200, 300}));
}

TEST_F(Exports, CreateNewObjectReportsAnUnknownNameThroughTheThread) {
    for (const char* name : {"DICOM", "DicomGlobals", "", static_cast<const char*>(nullptr)}) {
        const IDispatch* object = Call<IDispatch*>("CreateNewObject", name);
        // Read before anything else runs on the thread, as a later system call could overwrite it.
        // The expected value is 0x80040000 + 0x5EE, or 0x800405EE.
        const auto code = static_cast<HRESULT>(GetLastError());
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(code, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200 + 1006));

        CInterfacePtr<IErrorInfo> error;
        // GetErrorInfo also clears the thread's error object, so each name must produce a new one.
        ASSERT_EQ(GetErrorInfo(0, error.Receive()), S_OK);
        Bstr description;
        error->GetDescription(description.Receive());
        EXPECT_EQ(Narrow(description.View()), "Invalid New type requested");
    }
}

TEST_F(Exports, ARunningModuleSurvivesFreeLibrary) {
    const Value object = NewObject("DicomGlobal");
    FreeLibrary(module_.Handle());
    ASSERT_TRUE(IsLoaded());
    EXPECT_EQ(object.Get("ObjectType").Text(), "DicomGlobal");
    // Puts back the load count that FreeLibrary took, so that TearDown's Unload is balanced.
    LoadLibraryW(module_.Path().c_str());
}

TEST_F(Exports, WhatTheHostHasSetSurvivesARestart) {
    NewObject("DicomGlobal").Put("EnableExtendedNegotiation", true);
    NewObject("DicomGlobal").Put("RegWord", "BlockSize", 512);
    // Both objects above were temporaries, so the module is idle here although the library stays
    // loaded. The values must outlast that pause.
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
            // One call must be enough in both cases: it undoes either the host's CoInitialize or
            // the module's own. A module that initialised COM on top of the host would leave the
            // thread in an apartment.
            CoUninitialize();
            EXPECT_EQ(CoGetApartmentType(&apartment, &qualifier), CO_E_NOTINITIALIZED);
            EXPECT_EQ(CanUnloadNow(), S_OK);
        }).join();
    }
}

// Safe mode cannot be left, but goes with the copy of the module.
TEST_F(Exports, AScriptInSafeModeCanNeitherReachMemoryNorChooseCode) {
    const Value global = NewObject("DicomGlobal");
    const Value images = NewObject("DicomImages");
    const Value image = images.Call("ReadFile", SampleFile("CT_small.dcm").wstring());
    const Value dataSets = NewObject("DicomDataSets");
    const Value dataSet = dataSets.Call("AddNew");

    CInterfacePtr<IObjectSafety> safety;
    Check(Factory(DicomViewer::Class().ClassId())
              ->CreateInstance(nullptr, IID_IObjectSafety, reinterpret_cast<void**>(safety.Receive())));
    ASSERT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
    // The second argument selects the options to change and the third gives their values. Neither
    // call may end safe mode, which the refusals below prove.
    safety->SetInterfaceSafetyOptions(IID_IDispatch, 0, 0);
    safety->SetInterfaceSafetyOptions(IID_IDispatch, 2, 2);

    // The test allocates nothing at this address, so a call must be refused before it touches it.
    constexpr long Address = 0x10000;
    const struct {
        const Value& object;
        const char* member;
        WORD flags;
        std::vector<Variant> arguments;
    } refused[] = {
        {image, "PixelAddress", DISPATCH_PROPERTYGET, {}},
        {image, "CopyPixelBuffer", DISPATCH_METHOD, {Address, 1, 256, 2}},
        {image, "MemoryImport", DISPATCH_METHOD, {Address, "BMP", 0}},
        {image, "MemoryExport", DISPATCH_METHOD, {"BMP", 0, 0}},
        {image, "WriteMemory", DISPATCH_METHOD, {Address, 100, true}},
        {dataSet, "WriteMemory", DISPATCH_METHOD, {Address, 100, true}},
        {images, "ReadMemory", DISPATCH_METHOD, {Address, 100}},
        {dataSets, "ReadMemory", DISPATCH_METHOD, {Address, 100}},
        {global, "RefCount", DISPATCH_METHOD, {image, -1}},
        {global, "RefCount", DISPATCH_METHOD, {image, 1}},
        {global, "RegString", DISPATCH_PROPERTYPUT, {"Decompress\\1.2.3\\DllName", "evil.dll"}},
        {global, "RegString", DISPATCH_PROPERTYPUT, {"export/png/dLLnAME", "evil.dll"}},
        {global, "RegString", DISPATCH_PROPERTYPUT, {"Import/PNG/Entry", "Other"}},
        {global, "RegString", DISPATCH_PROPERTYPUT, {"Compress/1.2.3/Prepare", "Other"}},
    };
    // The setting names vary in case and separator, so the refusal can't depend on one spelling.
    // The objects were made before safe mode began and are bound by it all the same.
    for (const auto& call : refused) {
        EXPECT_EQ(ErrorOf([&] { call.object.Invoke(call.member, call.flags, call.arguments); }), Error::UnsafeOperation)
            << call.member;
    }

    EXPECT_EQ(global.Get("RegString", "Export/PNG/DllName").Text(), "");
    // A change of 0 merely reads the count and stays allowed, unlike the -1 and 1 above.
    EXPECT_GT(global.Call("RefCount", image, 0).Long(), 0);
    global.Put("RegString", "ImplementationName", "SCRIPT");
    images.Call("Add", image);  // which finds the object by its _Address
    EXPECT_FALSE(image.Call("ArrayExport", "BMP").Bytes().empty());
}

}  // namespace
}  // namespace halvane::test
