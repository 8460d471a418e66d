/*
 * Checks how a query root's name and a request's command field together select a SOP class UID,
 * which pairs are refused, and how UIDs are grouped into families. A root that is itself a UID
 * comes back unchanged.
 */
#include "frame/query_root.h"

#include <gtest/gtest.h>

#include "support/host.h"

namespace halvane::test {
namespace {

using enum CommandField;

TEST(QueryRoot, NamesTheInformationModelOfEachRequest) {
    int model = 0;
    for (const char* root : {"Patient", "study", "PATIENT/STUDY"}) {
        // The counter ties the UID to the order of the list: "study" comes second, so its move
        // class has to end in 2.2.2.
        const std::string stem = "1.2.840.10008.5.1.4.1.2." + std::to_string(++model);
        EXPECT_EQ(QueryRootToSOPClass(root, CFindRequest), stem + ".1");
        EXPECT_EQ(QueryRootToSOPClass(root, CMoveRequest), stem + ".2");
        EXPECT_EQ(QueryRootToSOPClass(root, CGetRequest), stem + ".3");
    }
    EXPECT_EQ(QueryRootToSOPClass("Worklist", CFindRequest), "1.2.840.10008.5.1.4.31");
    EXPECT_EQ(QueryRootToSOPClass("GP-Worklist", CFindRequest), "1.2.840.10008.5.1.4.32.1");
    EXPECT_EQ(QueryRootToSOPClass("1.2.3", CStoreRequest), "1.2.3");
}

TEST(QueryRoot, ThatDoesNotOfferTheRequestIsAnError) {
    // "WORKLIST" is refused for the request, not the name, as it has a class for CFindRequest;
    // "1.2.x" is no UID because of its letter.
    for (const char* root : {"WORKLIST", "", "1.2.x", "SERIES"}) {
        EXPECT_EQ(ErrorOf([&] { QueryRootToSOPClass(root, CMoveRequest); }), Error::InvalidQueryRoot) << root;
    }
}

TEST(QueryRoot, OnlyGeneralPurposeWorklistClassesShareAFamily) {
    EXPECT_EQ(SOPClassFamily("1.2.840.10008.5.1.4.32.3"), "1.2.840.10008.5.1.4.32");
    EXPECT_EQ(SOPClassFamily("1.2.840.10008.5.1.4.31"), "1.2.840.10008.5.1.4.31");
}

}  // namespace
}  // namespace halvane::test
