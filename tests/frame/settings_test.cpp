/*
 * Checks how settings are found in the registry, cached, overridden and logged. The fixture
 * redirects HKEY_LOCAL_MACHINE to a scratch key, Store() writes values there, and the tests read
 * them back through the typed getters. Because the first read of a name fixes its value for the
 * rest of the process, the order of storing and reading within a test is usually the very thing
 * under test. Reads by the host and reads of names from outside follow rules of their own about
 * what gets cached.
 */
#include "frame/settings.h"

#include <gmock/gmock.h>

#include "platform/handle.h"
#include "support/log_listener.h"
#include "support/resource_use.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;

/// Stands a scratch key in for the machine's hive. Values stay cached, so each test has names of its own.
class Settings : public testing::Test {
protected:
    // The override affects only keys opened after it, so the settings key is closed last; a handle
    // opened earlier would go on reading the real hive.
    Settings() {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        hive_.reset(key);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, key);
        CloseSettingsKey();
    }

    // Undoes the constructor: the settings key is closed while the override still holds, the real
    // hive is restored, and then the scratch tree is deleted so that no values remain for a later
    // run.
    ~Settings() override {
        CloseSettingsKey();
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
    }

    void Store(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, std::size_t size) {
        const std::wstring path = L"Software\\Tarvell\\Halvane" + subkey;
        ASSERT_EQ(RegSetKeyValueW(hive_.get(), path.c_str(), name, type, data, size), ERROR_SUCCESS);
    }

    void Store(const std::wstring& subkey, const wchar_t* name, DWORD word) {
        Store(subkey, name, REG_DWORD, &word, sizeof word);
    }

    void Store(const std::wstring& subkey, const wchar_t* name, const std::wstring& text) {
        // The size is in bytes and takes in the terminating null, which REG_SZ data should carry:
        // "found" is stored as 12 bytes.
        Store(subkey, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

private:
    std::wstring scratch_ = L"Software\\HalvaneTest" + std::to_wstring(GetCurrentProcessId());
    RegistryKey hive_;
};

TEST_F(Settings, AreLookedForUnderTheRootThenUnder3ThenUnder2) {
    Store(L"", L"InAll", 1);
    Store(L"\\3", L"InAll", 3);
    Store(L"\\3", L"InBoth", 3);
    for (const wchar_t* name : {L"InAll", L"InBoth", L"InOne"}) {
        Store(L"\\2", name, 2);
    }
    // A Syntax key under the root that lacks the name must not end the search, which has to go on
    // to \2\Syntax. The dots in the name do not separate keys.
    Store(L"\\Syntax", L"9.9", L"another");
    Store(L"\\2\\Syntax", L"1.2.3", L"found");

    EXPECT_EQ(GetRegWord("InAll", 0), 1U);
    EXPECT_EQ(GetRegWord("InBoth", 0), 3U);
    EXPECT_EQ(GetRegWord("InOne", 0), 2U);
    EXPECT_EQ(GetRegString("syntax/1.2.3", ""), "found");
}

TEST_F(Settings, TheFirstResultStaysUntilItIsOverridden) {
    // The default 5 is cached as the result, so neither the 6 stored afterwards nor the later
    // default 7 is seen. Case and the direction of the slash make no difference to the entry.
    EXPECT_EQ(GetRegWord("first/result", 5), 5U);
    Store(L"\\First", L"Result", 6);
    EXPECT_EQ(GetRegWord("FIRST\\RESULT", 7), 5U);
    OverrideRegWord("First/Result", 8);
    EXPECT_EQ(GetRegWord("first\\result", 7), 8U);
}

TEST_F(Settings, ValuesOfAnyTypeAreTakenIfTheyFit) {
    Store(L"", L"Short", REG_BINARY, "\x01\x02", 2);
    Store(L"", L"Long", REG_BINARY, "abcde", 5);
    Store(L"", L"Longest", std::wstring(999, L'x'));
    Store(L"", L"TooLong", std::wstring(1200, L'x'));
    Store(L"", L"Folder", L"C:\\\u753B\u50CF");

    // The two bytes fill the low end of the word, little-endian, giving 0x0201. Five bytes do not
    // fit in a DWORD, so "Long" yields the default 9 as a word yet still reads as text.
    EXPECT_EQ(GetRegWord("Short", 9), 0x0201U);
    EXPECT_EQ(GetRegWord("Long", 9), 9U);
    EXPECT_EQ(GetRegString("Long", ""), "abcde");
    // Together with "TooLong" this pins the limit on text only to somewhere between 999 and 1200
    // characters; text beyond it gives the default, not a shortened value.
    EXPECT_EQ(GetRegString("Longest", "").size(), 999U);
    EXPECT_EQ(GetRegString("TooLong", "default"), "default");
    EXPECT_EQ(GetRegPath("Folder", L""), L"C:\\\u753B\u50CF");
}

TEST_F(Settings, EveryNameThatHasBeenReadKeepsItsFirstValue) {
    // Creates the settings key, so that the reads below miss a value and not the whole key.
    Store(L"", L"Unrelated", 1);
    for (int i = 0; i <= 2000; ++i) {
        GetRegString("Proposed" + std::to_string(i), "");
        GetRegWord("Counted" + std::to_string(i), 0);
    }
    // Stored after the loop has read both names: if the cache had dropped its newest entries after
    // some number of names, these values would show up below.
    Store(L"", L"Proposed2000", L"stored");
    Store(L"", L"Counted2000", 5);
    EXPECT_EQ(GetRegString("Proposed2000", "another default"), "");
    EXPECT_EQ(GetRegWord("Counted2000", 7), 0U);
}

TEST_F(Settings, TheHostReadsWhatIsInForceAndFixesNothingWhereNothingIs) {
    Store(L"\\Host", L"StoredWord", 4);
    Store(L"\\Host", L"StoredText", L"stored");
    EXPECT_EQ(HostRegWord("Host/StoredWord"), 4U);
    EXPECT_EQ(HostRegString("Host/StoredText"), L"stored");
    EXPECT_EQ(GetRegWord("Host/Used", 5), 5U);
    EXPECT_EQ(GetRegString("Host/UsedText", "used"), "used");
    EXPECT_EQ(HostRegWord("Host/Used"), 5U);
    EXPECT_EQ(HostRegString("Host/UsedText"), L"used");

    // The host's getters take no default and must not cache their zero or empty answer, or the
    // defaults 6 and "default" below would be ignored.
    EXPECT_EQ(HostRegWord("Host/Unused"), 0U);
    EXPECT_EQ(HostRegString("Host/UnusedText"), L"");
    EXPECT_EQ(GetRegWord("Host/Unused", 6), 6U);
    EXPECT_EQ(GetRegString("Host/UnusedText", "default"), "default");

    OverrideRegWord("Host/StoredWord", 7);
    OverrideRegString("Host/Set", L"set");
    EXPECT_EQ(HostRegWord("Host/StoredWord"), 7U);
    EXPECT_EQ(HostRegString("Host/Set"), L"set");
}

TEST_F(Settings, ANameFromOutsideIsKeptOnlyWhenTheRegistryOrTheHostGivesItAValue) {
    Store(L"\\2\\Outside", L"Stored", L"stored");
    // An empty value name is the key's own default value, which a setting's name reaches by ending
    // in a slash.
    Store(L"\\Outside\\Key", L"", L"the key's own");
    EXPECT_EQ(GetRegStringOfOutsideName("outside/stored"), "stored");
    EXPECT_EQ(GetRegStringOfOutsideName("Outside/Key/"), "the key's own");
    EXPECT_EQ(GetRegStringOfOutsideName("Outside/Unknown"), "");

    // The registry's names were read when the first of these was looked for.
    Store(L"\\Outside", L"Unknown", L"late");
    // The root comes before \2 in the search, so "changed" would win if the name were looked up
    // afresh; the value kept from the first read has to prevail.
    Store(L"\\Outside", L"Stored", L"changed");
    EXPECT_EQ(GetRegStringOfOutsideName("Outside/Unknown"), "");
    EXPECT_EQ(GetRegPathOfOutsideName("OUTSIDE\\STORED"), L"stored");
    EXPECT_EQ(GetRegString("Outside/Stored", ""), "stored");
    OverrideRegString("Outside/Unknown", L"set");
    EXPECT_EQ(GetRegStringOfOutsideName("Outside/Unknown"), "set");

    // Signed, because the heap may also shrink during the loop and an unsigned difference would
    // then wrap to a huge number.
    const auto heap = [] { return static_cast<std::int64_t>(HeapBytes()); };
    const std::int64_t before = heap();
    for (int i = 0; i < 100000; ++i) {
        GetRegStringOfOutsideName("Outside/Proposed" + std::to_string(i));
    }
    // One MiB over 100000 names is about 10 bytes each, less than the text of a single name, so
    // keeping the unknown names would break the limit.
    EXPECT_LT(heap() - before, 1 << 20);
}

TEST_F(Settings, StoredValuesAreLoggedOnceAndOverridesEachTime) {
    Store(L"\\Told", L"Word", 0xFFFFFFFF);
    Store(L"", L"ToldText", L"a");
    LogListener log(LogLevel::Details);

    GetRegWord("told/word", 0);
    GetRegWord("told/word", 0);
    GetRegWord("Untold", 0);
    GetRegString("ToldText", "");
    OverrideRegWord("told/word", 2);
    OverrideRegString("ToldText", L"b");

    // Names are logged in upper case with backslashes, and a word is printed as signed, hence -1
    // for 0xFFFFFFFF. The repeated read and the default of "Untold" leave no line.
    EXPECT_THAT(log.Lines(), ElementsAre("(0) Reg: TOLD\\WORD =-1", "(0) Reg: TOLDTEXT ='a'",
                                         "(0) SetReg: TOLD\\WORD =2", "(0) SetReg: TOLDTEXT ='b'"));
}

}  // namespace
}  // namespace halvane::test
