#include <gtest/gtest.h>

#include <deque>

#include "AppleProviderBridge.h"
#include "AppleSignInManager.h"
#include "CryptoPrimitives.h"
#include "SignInFixture.h"
#include "applesignin/AuthorizationAppleIdCredential.h"
#include "core/user/auth/AppleAuthProvider.h"
#include "ui/WindowScene.h"
#include "userdefaults/UserDefaults.h"

using namespace VornCore;
using VornPlatform::AppleIdAnswer;
using VornPlatform::AuthorizationAppleIdRequest;
using VornPlatform::ReplyMode;

namespace {

// Holds 64 characters, so a random byte below 64 serves directly as an index: 0 gives '0', 10
// gives 'A', 32 gives 'X' and 63 gives '_'. Capital W is absent, so X follows V at 31; adding it
// would shift the later characters and break the pinned nonce below.
const std::string kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
// Compared as exact text, so key order counts. The outer s is true even for a failed sign-in; the
// failure sits in d, where success is text and not a boolean.
const std::string kFailed = R"({"s":true,"d":{"success":"false"}})";

std::string sha256Hex(const std::string& text) {
    return PlovaCode::CryptoPrimitives::toLowerHex(PlovaCode::CryptoPrimitives::sha256(text));
}

DataMap trueOutcome(const std::string& token, const std::string& nonce) {
    return DataMap{{"success", "true"}, {"idToken", token}, {"rawNonce", nonce}};
}

class AppleProviderTest : public VornTest::SignInFixture {
  protected:
    // The result is null if the facade holds another class for Apple, and pending() relies on it
    // being set. The call also builds the facade if the test has not done so yet.
    std::shared_ptr<AppleAuthProvider> provider() {
        return std::dynamic_pointer_cast<AppleAuthProvider>(plugin().authManager().provider(AuthType::Apple));
    }
    // The pending sign-in the core keeps for the app's outcome.
    AppleUserData pending() { return provider()->providerLoginManager()->appleUserData(); }
};

}  // namespace

TEST_F(AppleProviderTest, SignInHandsTokenAndRawNonceToTheAppThenTheIdentityToTheGame) {
    // Pinned generator: 16 bytes per draw, one call per byte; bytes of 64 and more are skipped.
    std::deque<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 10, 11, 255, 32};
    // Worked through: the first 16 bytes lose 64, 65 and 255 and leave 13 characters,
    // 0123456789ABX. The second draw adds 16 underscores, which makes 29, and the third supplies
    // the last 3 of the 32. Three draws of 16 are the 48 calls expected below, and the queue holds
    // exactly 48 bytes.
    bytes.insert(bytes.end(), 32, 63);
    VornPlatform::SecureRandom::setSource([&]() -> std::optional<uint8_t> {
        const uint8_t b = bytes.front();
        bytes.pop_front();
        return b;
    });
    const long callsBefore = VornPlatform::SecureRandom::callCount();
    plugin().login(AuthType::Apple, DataMap{{"p", "ignored"}});

    const std::string rawNonce = "0123456789ABX" + std::string(19, '_');
    EXPECT_EQ(VornPlatform::SecureRandom::callCount() - callsBefore, 48);
    const auto performed = appleStandIn().performed();
    ASSERT_EQ(performed.size(), 1u);
    // The platform gets the digest and the app gets the raw nonce, so whoever checks the token can
    // hash the raw value and compare it with the digest inside.
    EXPECT_EQ(performed[0].nonce, sha256Hex(rawNonce));
    EXPECT_EQ(performed[0].scopes, (std::vector{AuthorizationAppleIdRequest::Scope::FullName,
                                                AuthorizationAppleIdRequest::Scope::Email}));
    EXPECT_TRUE(performed[0].delegateSet);
    EXPECT_TRUE(performed[0].anchorGiven);
    EXPECT_EQ(PlovaCode::AppleSignInManager::getInstance()->currentNonce(), rawNonce);

    const std::string token = "identity-token.001234.0f1e2d3c.0042." + sha256Hex(rawNonce);
    ASSERT_EQ(bridge->firebaseCalls(), (std::vector<std::pair<std::string, std::string>>{{token, rawNonce}}));
    EXPECT_EQ(apple->size(), 0u);

    // The app reports failure of another flow's values first: nothing reaches the game.
    plugin().handleFirebaseValidation(AuthType::Apple, trueOutcome(token, sha256Hex(rawNonce)));
    EXPECT_EQ(apple->size(), 0u);
    // The dropped outcome left the pending record in place, so the matching pair still completes
    // it. User id, mail and name come from that record, since the outcome carries just the token
    // and the nonce.
    plugin().handleFirebaseValidation(AuthType::Apple, trueOutcome(token, rawNonce));
    EXPECT_EQ(apple->jsonOf("postSignInCallback"),
              std::vector<std::string>{R"({"s":true,"d":{"success":"true","appleid":"001234.0f1e2d3c.0042",)"
                                       R"("emailID":"player@example.com","fullName":"Ada Lovelace"}})"});
}

TEST_F(AppleProviderTest, TheNonceIsFreshAndFromTheAlphabet) {
    plugin().login(AuthType::Apple, std::nullopt);
    plugin().login(AuthType::Apple, std::nullopt);
    const auto calls = bridge->firebaseCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& [token, nonce] : calls) {
        EXPECT_EQ(nonce.size(), 32u);
        EXPECT_EQ(nonce.find_first_not_of(kAlphabet), std::string::npos) << nonce;
        EXPECT_EQ(nonce.find('W'), std::string::npos);
    }
    EXPECT_NE(calls[0].second, calls[1].second);
    const auto performed = appleStandIn().performed();
    EXPECT_EQ(performed[1].nonce, sha256Hex(calls[1].second));
    EXPECT_EQ(performed[1].nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(AppleProviderTest, ResultsArriveOnThePlatformsThread) {
    appleStandIn().replies().setMode(ReplyMode::Later);
    plugin().login(AuthType::Apple, std::nullopt);
    // Replies now come from another thread, so the wait must precede the reads of the bridge and
    // the sink, or the checks would race with it.
    ASSERT_TRUE(appleStandIn().replies().waitIdle());
    EXPECT_EQ(bridge->firebaseThreads(), std::vector<std::string>{"AppleAuthServic"});

    appleStandIn().setAnswer(AppleIdAnswer::error(VornPlatform::AuthorizationError::kCanceled));
    plugin().login(AuthType::Apple, std::nullopt);
    ASSERT_TRUE(appleStandIn().replies().waitIdle());
    // The first login succeeded and went to the app alone, so the one result here belongs to the
    // cancelled login.
    const auto calls = apple->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].json, kFailed);
    EXPECT_EQ(calls[0].threadName, "AppleAuthServic");
    EXPECT_FALSE(calls[0].onMainThread);
}

TEST_F(AppleProviderTest, OverlappingFlowsKeepTheirOwnNonce) {
    // With no automatic reply both requests stay open, and the test chooses the order of the
    // answers by the index of the performed request.
    appleStandIn().replies().setMode(ReplyMode::Never);
    plugin().login(AuthType::Apple, std::nullopt);
    plugin().login(AuthType::Apple, std::nullopt);
    const auto performed = appleStandIn().performed();
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_TRUE(bridge->firebaseCalls().empty());

    // The newer flow answers first, then the older one: each carries the raw nonce of its own
    // request, whose digest its token holds.
    ASSERT_TRUE(appleStandIn().complete(1, AppleIdAnswer()));
    ASSERT_TRUE(appleStandIn().complete(0, AppleIdAnswer()));
    const auto calls = bridge->firebaseCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The hand-offs are in completion order and the requests in login order, hence the crossed
    // indices: hand-off 0 belongs to request 1.
    EXPECT_EQ(sha256Hex(calls[0].second), performed[1].nonce);
    EXPECT_EQ(sha256Hex(calls[1].second), performed[0].nonce);
    EXPECT_TRUE(calls[0].first.ends_with(performed[1].nonce));
    EXPECT_TRUE(calls[1].first.ends_with(performed[0].nonce));
    EXPECT_NE(calls[0].second, calls[1].second);

    // The older flow completed last, so it is the pending sign-in the app's outcome matches.
    plugin().handleFirebaseValidation(AuthType::Apple, trueOutcome(calls[0].first, calls[0].second));
    EXPECT_EQ(apple->size(), 0u);
    plugin().handleFirebaseValidation(AuthType::Apple, trueOutcome(calls[1].first, calls[1].second));
    EXPECT_EQ(apple->size(), 1u);
    EXPECT_FALSE(appleStandIn().complete(0, AppleIdAnswer()));  // answered once only
}

TEST_F(AppleProviderTest, ACompletionOfARequestNoLongerOpenIsIgnored) {
    const auto cancelled = AppleIdAnswer::error(VornPlatform::AuthorizationError::kCanceled);
    struct Case {
        const char* what;
        AppleIdAnswer first;
        AppleIdAnswer second;
        size_t firebaseCalls;  // hand-offs to the app
        size_t gameResults;    // results the game received (each a failure here)
    };
    // The first answer alone settles a flow. A late error must not turn a hand-off into a failure,
    // and a late success must not send a token to the app once the game has been told of the
    // failure.
    const Case cases[] = {
        {"success, then success again", AppleIdAnswer(), AppleIdAnswer(), 1, 0},
        {"success, then an error", AppleIdAnswer(), AppleIdAnswer::error(1000), 1, 0},
        {"cancelled, then success", cancelled, AppleIdAnswer(), 0, 1},
        {"cancelled, then cancelled again", cancelled, cancelled, 0, 1},
    };
    appleStandIn().replies().setMode(ReplyMode::Never);
    // Each round makes one login, so round i owns performed request i. The sink and the bridge
    // keep their records across rounds, which is why the checks compare with the counts taken at
    // the start of the round.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const size_t firebaseBefore = bridge->firebaseCalls().size();
        const size_t gameBefore = apple->jsonOf("postSignInCallback").size();
        plugin().login(AuthType::Apple, std::nullopt);
        EXPECT_EQ(PlovaCode::AppleSignInManager::getInstance()->openFlows(), 1u);
        ASSERT_TRUE(appleStandIn().complete(i, c.first));
        // Asserted because the second answer must really be delivered; otherwise the unchanged
        // counts below would prove nothing.
        ASSERT_TRUE(appleStandIn().completeAgain(i, c.second));
        EXPECT_EQ(bridge->firebaseCalls().size() - firebaseBefore, c.firebaseCalls);
        const auto results = apple->jsonOf("postSignInCallback");
        EXPECT_EQ(std::vector<std::string>(results.begin() + static_cast<long>(gameBefore), results.end()),
                  std::vector<std::string>(c.gameResults, kFailed));
        EXPECT_EQ(PlovaCode::AppleSignInManager::getInstance()->openFlows(), 0u);
        if (c.firebaseCalls == 0) continue;
        // The success handed to the app still completes with the app's outcome.
        const auto handOff = bridge->firebaseCalls().back();
        plugin().handleFirebaseValidation(AuthType::Apple, trueOutcome(handOff.first, handOff.second));
        ASSERT_EQ(apple->jsonOf("postSignInCallback").size(), gameBefore + 1);
        EXPECT_NE(apple->jsonOf("postSignInCallback").back().find(R"("success":"true")"), std::string::npos);
    }

    // Flows whose controllers went away without completing leave nothing behind.
    plugin().login(AuthType::Apple, std::nullopt);
    plugin().login(AuthType::Apple, std::nullopt);
    EXPECT_EQ(PlovaCode::AppleSignInManager::getInstance()->openFlows(), 2u);
    appleStandIn().reset();                         // forgets the records, and with them the controllers
    plugin().login(AuthType::Apple, std::nullopt);  // answered at once
    EXPECT_EQ(PlovaCode::AppleSignInManager::getInstance()->openFlows(), 0u);
    EXPECT_EQ(bridge->firebaseCalls().size(), 3u);
}

TEST_F(AppleProviderTest, PlatformFailuresReachTheGameAsFailure) {
    auto invalidUtf8 = AppleIdAnswer();
    // The length is explicit: two bytes that cannot occur in UTF-8 and the six of " token" make 8.
    // A token that is not valid text fails just like a missing one.
    invalidUtf8.identityToken = std::string("\xff\xfe token", 8);
    auto noToken = AppleIdAnswer();
    noToken.withoutToken = true;
    auto otherCredential = AppleIdAnswer();
    otherCredential.kind = AppleIdAnswer::Kind::OtherCredential;
    const AppleIdAnswer answers[] = {
        AppleIdAnswer::error(1001),
        AppleIdAnswer::error(1000),
        AppleIdAnswer::error(1002),
        AppleIdAnswer::error(1003),
        AppleIdAnswer::error(1004),
        invalidUtf8,
        noToken,
        otherCredential,
    };
    for (const auto& answer : answers) {
        appleStandIn().setAnswer(answer);
        plugin().login(AuthType::Apple, std::nullopt);
    }
    EXPECT_TRUE(bridge->firebaseCalls().empty());
    EXPECT_EQ(apple->jsonOf("postSignInCallback"), std::vector<std::string>(std::size(answers), kFailed));
    // The record is back in its idle state, so nothing of a failed attempt is kept for a later
    // outcome.
    EXPECT_EQ(pending(), AppleLoginManager::idleRecord());
}

TEST_F(AppleProviderTest, TheNameIsComposedFromItsParts) {
    using Parts = VornPlatform::PersonNameComponents;
    struct Case {
        std::optional<Parts> parts;
        std::optional<std::string> email;
        std::string name;
        std::string emailText;
    };
    // A middle or family name brings its own leading space, so a family name alone gives "
    // Lovelace" with the space in front. Empty text counts as a missing part, so "Ada" with two
    // empty parts gets no trailing space. A missing mail becomes empty text.
    const Case cases[] = {
        {Parts{"Ada", std::nullopt, "Lovelace"}, "ada@x.y", "Ada Lovelace", "ada@x.y"},
        {Parts{"Ada", "King", "Lovelace"}, "ada@x.y", "Ada King Lovelace", "ada@x.y"},
        {Parts{std::nullopt, std::nullopt, "Lovelace"}, std::nullopt, " Lovelace", ""},
        {Parts{"Ada", "", ""}, "", "Ada", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        auto answer = AppleIdAnswer();
        answer.fullName = c.parts;
        answer.email = c.email;
        appleStandIn().setAnswer(answer);
        plugin().login(AuthType::Apple, std::nullopt);
        const auto record = pending();
        EXPECT_EQ(record.name(), c.name);
        EXPECT_EQ(record.email(), c.emailText);
        EXPECT_EQ(record.success(), 0);
        EXPECT_EQ(record.type(), "apple_login");
    }
}

TEST_F(AppleProviderTest, WithoutAWindowTheFlowFailsOnce) {
    // In turn: no scene, a scene that is not a window scene, and a window scene without windows.
    // Each list replaces the window connected in SetUp and leaves nothing to anchor the sign-in
    // to.
    const std::vector<std::vector<std::shared_ptr<VornPlatform::Scene>>> screens = {
        {},
        {std::make_shared<VornPlatform::Scene>()},
        {std::make_shared<VornPlatform::WindowScene>()},
    };
    for (const auto& scenes : screens) {
        VornPlatform::Application::shared().setConnectedScenes(scenes);
        plugin().login(AuthType::Apple, std::nullopt);
    }
    EXPECT_TRUE(appleStandIn().performed().empty());
    EXPECT_EQ(apple->jsonOf("postSignInCallback"), std::vector<std::string>(3, kFailed));
}

TEST_F(AppleProviderTest, AFailingGeneratorEndsTheFlowBeforeAnyRequest) {
    // An empty optional stands for a failed draw. The flow must stop before it even creates a
    // request, because without random bytes there is no nonce to bind the token to.
    VornPlatform::SecureRandom::setSource([]() -> std::optional<uint8_t> { return std::nullopt; });
    plugin().login(AuthType::Apple, std::nullopt);
    EXPECT_EQ(appleStandIn().createdRequests(), 0);
    EXPECT_EQ(apple->jsonOf("postSignInCallback"), std::vector<std::string>{kFailed});
}

TEST_F(AppleProviderTest, LogoutClearsTheSignedInFlagOnly) {
    auto& defaults = VornPlatform::UserDefaults::standard();
    // The first check goes through the bridge's constant and the later ones through the literal
    // text, so the stored key name is pinned as well.
    EXPECT_EQ(defaults.boolForKey(PlovaCode::AppleProviderBridge::SIGNED_IN_KEY), std::nullopt);
    plugin().logout(AuthType::Apple);
    defaults.reload();  // what was written through to the file
    EXPECT_EQ(defaults.boolForKey("apple_user_signed_in"), false);
    defaults.setBool("apple_user_signed_in", true);
    plugin().logout(AuthType::Apple);
    EXPECT_EQ(defaults.boolForKey("apple_user_signed_in"), false);
    // An Apple logout has no result for the game and asks nothing of the platform; its one visible
    // effect here is the flag.
    EXPECT_EQ(apple->size(), 0u);
    EXPECT_TRUE(appleStandIn().performed().empty());
}

TEST_F(AppleProviderTest, ResultsBeforeTheFacadeExistsAreDropped) {
    appleStandIn().replies().setMode(ReplyMode::Later);
    // Calls the manager directly, since plugin() would build the facade whose absence is being
    // tested. The request still runs to its end, but the answer causes no hand-off to the app.
    PlovaCode::AppleSignInManager::signInWithApple();
    ASSERT_TRUE(appleStandIn().replies().waitIdle());
    ASSERT_EQ(appleStandIn().performed().size(), 1u);
    EXPECT_TRUE(bridge->firebaseCalls().empty());
    EXPECT_TRUE(log.matching("processAppleUserData").empty());
}
