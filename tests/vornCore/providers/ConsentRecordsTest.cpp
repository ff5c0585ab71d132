/*
 * Checks the consent value records that the shared bridge or their constructors build: their text
 * form, equality, hash and copying. A response holds a list of consent records, so the response
 * checks also exercise how the inner record's text, equality and hash feed into the outer one. The
 * expected texts and hashes are exact literals, so a change of field order, separator or hash step
 * fails here.
 */
#include <gtest/gtest.h>

#include "core/providers/ConsentData.h"
#include "core/providers/ConsentResponseData.h"
#include "core/providers/PlovaCodeBridge.h"

using namespace VornCore;

TEST(ConsentRecords, TextFormsAreExact) {
    const auto& bridge = PlovaCodeBridge::shared();
    const ConsentData a = bridge.createConsentData("analytics", true, false, "tpl-1", "2.0");
    EXPECT_EQ(a.toString(),
              "ConsentData(dataProcessor=analytics, isEssential=true, status=false, templateId=tpl-1, "
              "version=2.0)");

    const ConsentResponseData two = bridge.createConsentResponseData(
        {a, bridge.createConsentData("ads", false, true, "t2", "1")}, "ctrl", "GRANULAR");
    EXPECT_EQ(
        two.toString(),
        "ConsentResponseData(consents=[ConsentData(dataProcessor=analytics, isEssential=true, status=false, "
        "templateId=tpl-1, version=2.0), ConsentData(dataProcessor=ads, isEssential=false, status=true, "
        "templateId=t2, version=1)], controllerId=ctrl, userInteraction=GRANULAR)");

    const ConsentResponseData empty = bridge.createEmptyConsentResponseData("c", "NO_INTERACTION");
    EXPECT_TRUE(empty.consents().empty());
    EXPECT_EQ(empty.toString(),
              "ConsentResponseData(consents=[], controllerId=c, userInteraction=NO_INTERACTION)");
}

TEST(ConsentRecords, EqualityCoversEveryField) {
    const ConsentData base("p", true, true, "t", "v");
    EXPECT_EQ(base, ConsentData("p", true, true, "t", "v"));
    // Each entry changes one field of base, so a field left out of the comparison or of the text
    // would make one entry look equal to base.
    const std::vector<ConsentData> others = {
        {"q", true, true, "t", "v"}, {"p", false, true, "t", "v"}, {"p", true, false, "t", "v"},
        {"p", true, true, "u", "v"}, {"p", true, true, "t", "w"},
    };
    for (const auto& other : others) {
        EXPECT_NE(base, other) << other.toString();
        EXPECT_NE(base.toString(), other.toString());
    }

    const ConsentResponseData response({base}, "c", "ACCEPT_ALL");
    EXPECT_EQ(response, ConsentResponseData({base}, "c", "ACCEPT_ALL"));
    // Both lists hold equal elements and differ in length alone. The next check keeps the length
    // at one and changes isEssential inside the element.
    EXPECT_NE(response, ConsentResponseData({base, base}, "c", "ACCEPT_ALL"));
    EXPECT_NE(response, ConsentResponseData({others[1]}, "c", "ACCEPT_ALL"));
    EXPECT_NE(response, ConsentResponseData({base}, "d", "ACCEPT_ALL"));
    EXPECT_NE(response, ConsentResponseData({base}, "c", "DENY_ALL"));
}

TEST(ConsentRecords, HashesFollowTheJavaRules) {
    // Worked out by hand from the UTF-16 text hashes, 1231/1237 for Booleans and the factor 31.
    const ConsentData a("analytics", true, false, "tpl-1", "2.0");
    EXPECT_EQ(a.hashCode(), 2118261196);
    EXPECT_EQ(ConsentResponseData({a}, "ctrl", "GRANULAR").hashCode(), 811414912);
    // An empty list counts as 1 and "c" as 99, so (1 * 31 + 99) * 31 = 4030; adding 892153972 for
    // "NO_INTERACTION" gives 892158002. In the one-element case above, the list counts as 31 +
    // 2118261196, and later steps wrap at 32 bits.
    EXPECT_EQ(ConsentResponseData({}, "c", "NO_INTERACTION").hashCode(), 892158002);
    EXPECT_EQ(a.hashCode(), a.copy("analytics", true, false, "tpl-1", "2.0").hashCode());
}

TEST(ConsentRecords, CopyTakesEveryField) {
    const ConsentData a("p", false, false, "t", "v");
    // No argument matches the source's field, so a value carried over from the source would show.
    EXPECT_EQ(a.copy("q", true, true, "u", "w"), ConsentData("q", true, true, "u", "w"));
    const ConsentResponseData r({a}, "c", "DENY_ALL");
    EXPECT_EQ(r.copy({}, "d", "ACCEPT_ALL"), ConsentResponseData({}, "d", "ACCEPT_ALL"));
    EXPECT_EQ(r.consents().size(), 1u);  // the original is untouched
}
