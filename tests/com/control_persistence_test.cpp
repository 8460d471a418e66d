/*
 * Saves a control through a stream, a storage and a property bag, loads the data into another
 * control and compares their states. The fixture sets each property that is compared, and some
 * tests then spoil, shorten or age the data to see which values fall back to their defaults.
 */
#include <gmock/gmock.h>

#include <map>

#include "com/swatch.h"
#include "support/control_host.h"

namespace halvane::test {
namespace {

/// Holds text and gives it back as text, as a web page does.
class TextBag final : public ComObject<IPropertyBag> {
public:
    // Hands back strings whatever was written, so the control has to convert numbers and truth
    // values itself.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* /*errors*/) override {
        if (!texts.contains(name)) {
            return E_INVALIDARG;
        }
        *value = Variant(texts[name]).Detach();
        return S_OK;
    }

    // Stores the text before looking at refused, so a refused property is in the bag although the
    // call reports failure.
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
        texts[name] = Variant::CopyOf(*value).As<std::wstring>();
        return name == refused ? STG_E_MEDIUMFULL : S_OK;
    }

    std::map<std::wstring, std::wstring> texts;
    std::wstring refused;
};

template <class Interface>
CInterfacePtr<Interface> As(const CDispPtr<Swatch>& control) {
    return Query<Interface>(control.Get());
}

class StoredProperties : public testing::Test {
protected:
    StoredProperties() {
        saved->SetBackColor({0x8000000F});
        saved->SetBorderStyle(1);
        saved->SetCaption(std::wstring(5000, L'\x3A9'));
        saved->side = 7;
        saved->ratio = 1.25F;
        saved->lit = false;
        SIZEL extent{123, 456};
        Check(As<IOleObject>(saved)->SetExtent(DVASPECT_CONTENT, &extent));
    }

    static auto StateOf(const CDispPtr<Swatch>& control) {
        SIZEL extent{};
        Check(As<IOleObject>(control)->GetExtent(DVASPECT_CONTENT, &extent));
        return std::tuple(extent.cx, extent.cy, control->BackColor().value, control->BorderStyle(), control->Caption(),
                          control->side, control->ratio, control->lit);
    }

    CDispPtr<Swatch> saved = Make<Swatch>();
    CDispPtr<Swatch> loaded = Make<Swatch>();
    SmartPtr<TextBag> bag = Make<TextBag>();
};

TEST_F(StoredProperties, SurvivesAStream) {
    ASSERT_EQ(As<IPersistStreamInit>(loaded)->Load(SaveToStream(saved).Get()), S_OK);
    EXPECT_EQ(StateOf(loaded), StateOf(saved));
    EXPECT_EQ(As<IPersistStreamInit>(saved)->IsDirty(), S_FALSE);
}

TEST_F(StoredProperties, SurvivesAStorage) {
    CInterfacePtr<IStorage> storage;
    Check(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                           storage.Receive()));
    // OleSave writes the class id, has the control save itself and commits the storage.
    ASSERT_EQ(OleSave(As<IPersistStorage>(saved).Get(), storage.Get(), TRUE), S_OK);
    ASSERT_EQ(As<IPersistStorage>(loaded)->Load(storage.Get()), S_OK);
    EXPECT_EQ(StateOf(loaded), StateOf(saved));
}

TEST_F(StoredProperties, SurvivesABagInWhichADamagedValueCostsOnlyItself) {
    ASSERT_EQ(As<IPersistPropertyBag>(saved)->Save(bag.Get(), TRUE, FALSE), S_OK);
    // This is no number, so Side falls back to its default of 10. The saved control is given the
    // same 10 below, so that one comparison covers the other properties.
    bag->texts[L"Side"] = L"wide";
    ASSERT_EQ(As<IPersistPropertyBag>(loaded)->Load(bag.Get(), nullptr), S_OK);
    saved->side = 10;
    EXPECT_EQ(StateOf(loaded), StateOf(saved));
}

TEST_F(StoredProperties, OlderDataLeaveNewerPropertiesAtTheirDefaults) {
    ControlDescription older = Swatch::ControlClass();
    --older.version;
    const CDispPtr<Swatch> old = Make<Swatch>(older);
    old->lit = false;
    // Loads into the control that the fixture changed, so values left over from before would show
    // up as a difference.
    ASSERT_EQ(As<IPersistStreamInit>(saved)->Load(SaveToStream(old).Get()), S_OK);
    EXPECT_EQ(StateOf(saved), StateOf(old));
}

TEST_F(StoredProperties, AStreamThatEndsEarlyLeavesTheRestAtTheirDefaults) {
    const CInterfacePtr<IStream> stream = SaveToStream(saved);
    // Cuts the stream inside the caption of 5000 characters. The border style comes earlier and
    // survives.
    Check(stream->SetSize({.QuadPart = 100}));
    // With 3 here and 7 in the saved control, the 10 expected below can only be the default.
    loaded->side = 3;
    ASSERT_EQ(As<IPersistStreamInit>(loaded)->Load(stream.Get()), S_OK);
    EXPECT_EQ(loaded->BorderStyle(), 1);
    EXPECT_EQ(loaded->Caption(), L"");
    EXPECT_EQ(loaded->side, 10);
}

TEST_F(StoredProperties, AFailureToSaveIsReportedAndTheControlStaysDirty) {
    bag->refused = L"Ratio";
    // TRUE asks for the dirty flag to be cleared, which must not happen when a write fails.
    EXPECT_EQ(As<IPersistPropertyBag>(saved)->Save(bag.Get(), TRUE, FALSE), STG_E_MEDIUMFULL);
    EXPECT_EQ(As<IPersistStreamInit>(saved)->IsDirty(), S_OK);
}

}  // namespace
}  // namespace halvane::test
