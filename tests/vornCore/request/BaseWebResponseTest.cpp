/*
 * Checks the reply record as a strict decoder and as a value type. Decoding is tested with a table
 * of accepted texts and of refused ones, each with a fragment its error must contain. The second
 * test then decodes one record and checks its accessors, text form, hash, copies and JSON round
 * trip.
 */
#include <gtest/gtest.h>

#include "core/vitals/requestHandler/BaseWebResponse.h"

using VornCore::BaseWebResponse;

TEST(BaseWebResponse, DecodesOnlyTheStrictFourKeyRecord) {
    struct Case {
        std::string json;
        bool ok;
        std::string errorFragment;  // for a failure
    };
    // The four keys s, c, a and d are required and strictly typed, with no conversion: the text
    // "true" is no boolean, and the number 500 inside d is no string. A refused type names the
    // key, with the path d.savedCount for a nested one.
    const std::vector<Case> cases = {
        {R"({"s":true,"c":"track","a":"sync","d":{}})", true, ""},
        {R"({"s":false,"c":"track","a":"sync","d":{"savedCount":"500","lastSync":"1700000000"}})", true, ""},
        {R"({"s":true,"c":"track","a":"sync"})", false, "Field 'd' is required"},
        {R"({"c":"track","a":"sync","d":{}})", false, "Field 's' is required"},
        {R"({"s":true,"a":"sync","d":{}})", false, "Field 'c' is required"},
        {R"({"s":true,"c":"track","d":{}})", false, "Field 'a' is required"},
        {R"({"s":"true","c":"track","a":"sync","d":{}})", false, "'s'"},
        {R"({"s":true,"c":7,"a":"sync","d":{}})", false, "'c'"},
        {R"({"s":true,"c":"track","a":null,"d":{}})", false, "'a'"},
        {R"({"s":true,"c":"track","a":"sync","d":{"savedCount":500}})", false, "'d.savedCount'"},
        {R"({"s":true,"c":"track","a":"sync","d":[]})", false, "'d'"},
        {R"({"s":true,"c":"track","a":"sync","d":{},"ts":"1"})", false, "unknown key 'ts'"},
        {R"([1,2])", false, "JSON object"},
        {"Internal Server Error", false, "parse error"},
        {"", false, "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.ok) {
            EXPECT_NO_THROW(BaseWebResponse::decode(c.json));
            continue;
        }
        try {
            BaseWebResponse::decode(c.json);
            // Reached only when decode returned normally, which is a failure for this row.
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorFragment), std::string::npos) << e.what();
        }
    }
    // A reader that relaxes unknown keys still insists on the four.
    EXPECT_NO_THROW(BaseWebResponse::decode(R"({"s":true,"c":"c","a":"a","d":{},"ts":"1"})", true));
    // The flag lifts just the ban on unknown keys: ts is tolerated here, but the missing d still
    // throws.
    EXPECT_THROW(BaseWebResponse::decode(R"({"s":true,"c":"c","a":"a","ts":"1"})", true),
                 std::invalid_argument);
}

TEST(BaseWebResponse, IsAValueWithJavaHashTextFormAndJsonRoundTrip) {
    auto r = BaseWebResponse::decode(R"({"s":true,"c":"c","a":"a","d":{"k":"v","x":"y"}})");
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.controller(), "c");
    EXPECT_EQ(r.data().at("x"), "y");
    EXPECT_EQ(r.toString(), "BaseWebResponse(success=true, controller=c, action=a, data={k=v, x=y})");
    EXPECT_EQ(BaseWebResponse::decode(r.toJson()), r);

    // Java: ((1231 * 31 + "c".hashCode()) * 31 + "a".hashCode()) * 31 + map hash, the map hash the
    // sum of key hash ^ value hash.
    EXPECT_EQ(BaseWebResponse(true, "c", "a", {}).hashCode(), 36770867);
    // The codes of k and v are 107 and 118, and their xor is 29, so the one entry raises the hash
    // to 36770896.
    EXPECT_EQ(BaseWebResponse(true, "c", "a", {{"k", "v"}}).hashCode(), 36770867 + (107 ^ 118));
    EXPECT_NE(BaseWebResponse(false, "c", "a", {}).hashCode(),
              BaseWebResponse(true, "c", "a", {}).hashCode());

    // Filled in the opposite order to the decoded record. Equal records must also have equal
    // hashes, so the map hash is a sum, which does not depend on order.
    BaseWebResponse::Data reordered;
    reordered["x"] = "y";
    reordered["k"] = "v";
    EXPECT_EQ(r.copy(true, "c", "a", reordered), r) << "the order of d does not count";
    EXPECT_EQ(r.copy(true, "c", "a", reordered).hashCode(), r.hashCode());
    EXPECT_FALSE(r.copy(false, "c", "a", r.data()) == r);
    EXPECT_FALSE(r.copy(true, "c", "a", {{"k", "v"}}) == r);
}
