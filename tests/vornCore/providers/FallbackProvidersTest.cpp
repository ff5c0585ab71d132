/*
 * Pins down what the built-in fallback providers answer when no host provider does the work. The
 * crypto fallback returns marked or plain text built from its input, the consent fallback answers
 * its callback at once with an empty response, and the sign-in fallbacks take calls without
 * effect. The tests create the providers directly, so they share no state and need no order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/providers/DefaultAppleProvider.h"
#include "core/providers/DefaultCryptoProvider.h"
#include "core/providers/DefaultFacebookProvider.h"
#include "core/providers/DefaultUserCentricsProvider.h"

using namespace VornCore;

TEST(DefaultCryptoProvider, MarksResultsAndNeverShowsKeyMaterial) {
    DefaultCryptoProvider p;
    EXPECT_EQ(p.getEncryptedMessage("{\"c\":\"track\"}", 17, "KEY-SECRET", "IV-SECRET"),
              "FALLBACK_ENCRYPTED_{\"c\":\"track\"}");
    EXPECT_EQ(p.getDecryptedMessage("abc==", 17, "KEY-SECRET", "IV-SECRET"), "FALLBACK_DECRYPTED_abc==");
    // The result is the message, a colon and the signed number, so -5 keeps its minus sign. The
    // third argument leaves no trace in it.
    const std::string signature = p.getFormattedMessage("a-x^cli-7^", -5, "SIGNING-SECRET");
    EXPECT_EQ(signature, "a-x^cli-7^:-5");
    EXPECT_EQ(signature.find("SECRET"), std::string::npos);
}

// Each case pairs a map with the exact text expected. Values of other types become text first and
// are then put in quotes, so 1 gives "1" and a null value gives "null". Nested lists and maps go
// in as their compact JSON text with their own quotes unchanged. The order t, f, n, z shows that
// keys are written as they were added, not sorted.
TEST(DefaultCryptoProvider, WritesEveryValueAsAnUnescapedQuotedText) {
    struct Case {
        DataMap map;
        std::string json;
    };
    const std::vector<Case> cases = {
        {DataMap::object(), "{}"},
        {DataMap(), "{}"},  // the null map is the empty map
        {{{"a", 1}, {"b", "x"}}, R"({"a":"1","b":"x"})"},
        {{{"t", true}, {"f", false}, {"n", -42}, {"z", nullptr}},
         R"({"t":"true","f":"false","n":"-42","z":"null"})"},
        {{{"l", {1, 2}}, {"m", {{"k", "v"}}}}, R"({"l":"[1,2]","m":"{"k":"v"}"})"},
    };
    DefaultCryptoProvider p;
    for (const auto& c : cases) EXPECT_EQ(p.convertMapToJson(c.map), c.json) << c.map.dump();
}

TEST(DefaultCryptoProvider, ADoubleQuoteInAValueIsNotEscapedAndGivesNoValidJson) {
    const std::string json = DefaultCryptoProvider().convertMapToJson({{"q", "say \"hi\""}});
    EXPECT_EQ(json, R"({"q":"say "hi""})");
    // The parser ends the value at the quote before hi and then finds neither a comma nor a brace.
    // accept reports this as false, where parse would throw.
    EXPECT_FALSE(nlohmann::json::accept(json));
}

TEST(DefaultUserCentricsProvider, EveryShowAnswersOnceBeforeReturning) {
    DefaultUserCentricsProvider p;
    // Wrapping the calls in one function type lets a single loop hold them to the same rule, with
    // a filled and an empty host view among them.
    const std::vector<std::function<void(OnUserResponse)>> shows = {
        [&](OnUserResponse cb) { p.showFirstLayer(std::move(cb)); },
        [&](OnUserResponse cb) { p.showSecondLayer(std::move(cb)); },
        [&](OnUserResponse cb) { p.showSecondLayerWithHostView(std::any(42), std::move(cb)); },
        [&](OnUserResponse cb) { p.showSecondLayerWithHostView(std::any(), std::move(cb)); },
    };
    for (std::size_t i = 0; i < shows.size(); ++i) {
        std::vector<std::optional<ConsentResponseData>> answers;
        shows[i]([&](std::optional<ConsentResponseData> r) { answers.push_back(std::move(r)); });
        // The count is read straight after the call with no waiting, so a late answer fails here
        // just as a second one does. The asserts stop the test before an absent answer is
        // dereferenced.
        ASSERT_EQ(answers.size(), 1u) << "show " << i;
        ASSERT_TRUE(answers[0].has_value());
        EXPECT_EQ(*answers[0], ConsentResponseData({}, "fallback_controller", "NO_INTERACTION"));
    }
    p.showFirstLayer(nullptr);  // no callback: nothing to answer, nothing fails
}

TEST(DefaultSignInProviders, DoNothingAndReportNotLoggedIn) {
    DefaultFacebookProvider facebook;
    facebook.login("email,public_profile");
    facebook.logout();
    EXPECT_FALSE(facebook.isLoggedIn());
    DefaultAppleProvider apple;
    apple.login("");
    apple.logout();
}
