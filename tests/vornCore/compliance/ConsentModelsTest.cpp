/*
 * Checks the value types behind the compliance payloads, without a plugin or an SDK. An SDK-style
 * answer is wrapped, turned into response models by ComplianceModels and encoded as JSON text, and
 * fromJson leads back to an equal model. Key order is part of the contract in both directions, and
 * reading is strict where reading the interaction text is lenient. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "core/compliance/models/ApplyConsentsResponse.h"
#include "core/compliance/models/ComplianceModels.h"
#include "core/compliance/models/ConsentResponseDataWrapper.h"
#include "core/compliance/models/GetTCStringResponse.h"
#include "core/compliance/models/InitializeCompleteResponse.h"

using namespace VornCore;

TEST(ConsentModels, InteractionTextIsReadExactly) {
    // Matching is exact, so lower case, an empty text and a trailing space all fall back to
    // NO_INTERACTION without an error.
    const std::vector<std::pair<std::string, UserInteraction>> cases = {
        {"ACCEPT_ALL", UserInteraction::ACCEPT_ALL},     {"DENY_ALL", UserInteraction::DENY_ALL},
        {"GRANULAR", UserInteraction::GRANULAR},         {"NO_INTERACTION", UserInteraction::NO_INTERACTION},
        {"accept_all", UserInteraction::NO_INTERACTION}, {"", UserInteraction::NO_INTERACTION},
        {"ACCEPT_ALL ", UserInteraction::NO_INTERACTION}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const ConsentResponseDataWrapper w(ConsentResponseData({}, "c", text));
        EXPECT_EQ(w.userInteraction(), expected);
        // The response carries the name of the parsed value, not the original text: "accept_all"
        // goes in and "NO_INTERACTION" comes out.
        EXPECT_EQ(ComplianceModels::complianceUserResponse(std::make_shared<ConsentResponseDataWrapper>(w))
                      .toJson()
                      .at("userInteraction"),
                  userInteractionName(expected));
    }
}

TEST(ConsentModels, JsonFormKeepsKeyOrderAndRoundTrips) {
    UcSettings settings;
    for (const char* k :
         {"controllerId", "settingsId", "userCountryCode", "userRegionCode", "variant", "version"})
        settings[k] = std::string("v-") + k;
    const std::string settingsJson =
        R"({"controllerId":"v-controllerId","settingsId":"v-settingsId","userCountryCode":"v-userCountryCode",)"
        R"("userRegionCode":"v-userRegionCode","variant":"v-variant","version":"v-version"})";
    // The two flags differ on purpose for the test: if isEssential and status were swapped, the
    // encoded text would change.
    const auto answer = std::make_shared<ConsentResponseDataWrapper>(
        ConsentResponseData({ConsentData("p", true, false, "t", "1")}, "ctl", "GRANULAR"));

    const InitializeCompleteResponse init(settings, true, true);
    EXPECT_EQ(ModelSupport::encode(init.toJson()),
              R"({"ucSettings":)" + settingsJson + R"(,"status":true,"shouldCollectConsent":true})");
    // Empty settings are written as {} and false flags are written out. No key is dropped, which
    // matters because reading requires all of them.
    EXPECT_EQ(ModelSupport::encode(InitializeCompleteResponse({}, false, false).toJson()),
              R"({"ucSettings":{},"status":false,"shouldCollectConsent":false})");
    const auto onUser = ComplianceModels::onUserResponseResponse("tc\"1\\", settings, answer);
    EXPECT_EQ(ModelSupport::encode(onUser.toJson()),
              R"({"tcString":"tc\"1\\","ucSettings":)" + settingsJson +
                  R"(,"response":{"consents":[{"dataProcessor":"p","isEssential":true,"status":false,)"
                  R"("templateId":"t","version":"1"}],"controllerId":"ctl","userInteraction":"GRANULAR"}})");
    const GetTCStringResponse tc(settings, "x");
    EXPECT_EQ(ModelSupport::encode(tc.toJson()), R"({"ucSettings":)" + settingsJson + R"(,"tcString":"x"})");
    // Here the consents sit directly in the payload, without the controller id and interaction
    // that surround them in the response above.
    const auto apply = ComplianceModels::applyConsentsResponse("t", {}, answer->consents());
    EXPECT_EQ(ModelSupport::encode(apply.toJson()),
              R"({"tcString":"t","ucSettings":{},"consents":[{"dataProcessor":"p","isEssential":true,)"
              R"("status":false,"templateId":"t","version":"1"}]})");

    EXPECT_EQ(InitializeCompleteResponse::fromJson(init.toJson()), init);
    EXPECT_EQ(OnUserResponseResponse::fromJson(onUser.toJson()), onUser);
    EXPECT_EQ(GetTCStringResponse::fromJson(tc.toJson()), tc);
    EXPECT_EQ(ApplyConsentsResponse::fromJson(apply.toJson()), apply);
    // Key order of the settings survives the round trip.
    EXPECT_EQ(ModelSupport::encode(InitializeCompleteResponse::fromJson(init.toJson()).toJson()),
              ModelSupport::encode(init.toJson()));
}

TEST(ConsentModels, ReadingRequiresEveryKeyAndNamesTheMissingOnes) {
    try {
        // Two of the five keys are given, so the message must list the other three, in the order
        // of the fields.
        ComplianceConsents::fromJson({{"dataProcessor", "p"}, {"status", true}});
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "ComplianceConsents: missing required fields: isEssential, templateId, version");
    }
    // A value that is not an object fails with the same exception type as a missing key, so
    // callers can catch both together.
    EXPECT_THROW(GetTCStringResponse::fromJson(ModelJson::array()), std::invalid_argument);
    // shouldCollectConsent is absent, and reading refuses it instead of assuming false.
    EXPECT_THROW(
        InitializeCompleteResponse::fromJson({{"ucSettings", ModelJson::object()}, {"status", true}}),
        std::invalid_argument);
}

TEST(ConsentModels, ValueSemanticsAndTextForm) {
    const ComplianceConsents c("p", false, true, "t", "1");
    EXPECT_EQ(c.toString(),
              "ComplianceConsents(dataProcessor=p, isEssential=false, status=true, templateId=t, version=1)");
    EXPECT_EQ(
        c.copy(std::nullopt, std::nullopt, false).toString(),
        "ComplianceConsents(dataProcessor=p, isEssential=false, status=false, templateId=t, version=1)");
    // In copy, nullopt keeps the old value, while false is a real new value. Only the third field,
    // status, changes here, and that is enough to make the objects unequal.
    EXPECT_NE(c.copy(std::nullopt, std::nullopt, false), c);
    const ComplianceUserResponse r({c}, "ctl", "ACCEPT_ALL");
    EXPECT_EQ(r.toString(), "ComplianceUserResponse(consents=[" + c.toString() +
                                "], controllerId=ctl, userInteraction=ACCEPT_ALL)");
    EXPECT_EQ(r.copy(std::nullopt, "other"), ComplianceUserResponse({c}, "other", "ACCEPT_ALL"));
    UcSettings s;
    // "b" goes in before "a" and is printed first: the settings keep insertion order and are not
    // sorted.
    s["b"] = "2";
    s["a"] = "1";
    EXPECT_EQ(GetTCStringResponse(s, "x").toString(),
              "GetTCStringResponse(ucSettings={b=2, a=1}, tcString=x)");
    // A null answer gives an empty response whose interaction is "", whereas an existing answer
    // with an empty text gives "NO_INTERACTION".
    EXPECT_EQ(ComplianceModels::complianceUserResponse(nullptr), ComplianceUserResponse({}, "", ""));
}
