/*
 * Checks which language and code page a string resource comes back in, and what a lookup that
 * finds nothing returns and logs. The fixture steers LoadResString through the Language and
 * CodePage settings, which are overridden before the load.
 */
#include "frame/resource_string.h"

#include <gmock/gmock.h>

#include "frame/settings.h"
#include "resource.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using testing::StartsWith;

constexpr unsigned InvalidObjectType = 1083;
constexpr LANGID English = 1033;
constexpr LANGID German = 1031;
constexpr LANGID Austrian = 3079;
constexpr LANGID Italian = 1040;
constexpr LANGID Portuguese = 2070;

class ResourceString : public testing::Test {
protected:
    // The overrides would outlast the test, so both are put back before another one loads a
    // string.
    ~ResourceString() override {
        OverrideRegWord("Language", English);
        OverrideRegWord("CodePage", CP_THREAD_ACP);
    }

    static std::string In(LANGID language, unsigned id) {
        OverrideRegWord("Language", language);
        return LoadResString(id);
    }
};

TEST_F(ResourceString, ComesFromTheNearestLanguageThatHasIt) {
    EXPECT_EQ(In(Italian, InvalidObjectType), "Invalid Object Type - %s expected");
    EXPECT_NE(In(German, InvalidObjectType), In(English, InvalidObjectType));
    // 3079 and 1031 share the primary language 7 in their low ten bits, which makes German nearer
    // to Austrian than English is.
    EXPECT_EQ(In(Austrian, InvalidObjectType), In(German, InvalidObjectType));
    // These two share a block, in which only the first is translated.
    EXPECT_THAT(In(Portuguese, IDS_CONSENT_NETWORK), StartsWith("Foi pedido"));
    EXPECT_THAT(In(Portuguese, IDS_CONSENT_FILE_READ), StartsWith("Halvane has been asked"));
}

TEST_F(ResourceString, IsInTheConfiguredCodePageOrElseTheSystems) {
    OverrideRegWord("CodePage", CP_UTF8);
    // The final "da" is written as escapes because a hex escape swallows any hex digits that
    // follow it: \xADda would be read as one number.
    EXPECT_THAT(In(Portuguese, IDS_CONSENT_NETWORK), testing::EndsWith("sa\xC3\xAD\x64\x61?"));
    OverrideRegWord("CodePage", 12345);
    EXPECT_THAT(In(Portuguese, IDS_CONSENT_NETWORK), testing::EndsWith("sa\xED\x64\x61?"));
}

TEST_F(ResourceString, ThatNoLanguageHasIsEmptyAndLogged) {
    LogListener log(LogLevel::Details);
    // The last id belongs to block 0x10044, which cut to 16 bits is 68, the block of 1083. It must
    // stay unfound instead of yielding that string.
    for (const unsigned id : {1001U, 40000U, 0x100000 + InvalidObjectType}) {
        EXPECT_EQ(LoadResString(id), "");
        EXPECT_THAT(log.Lines(), testing::ElementsAre("(0) Lookup failed - using LoadString - res=''"));
    }
}

}  // namespace
}  // namespace halvane::test
