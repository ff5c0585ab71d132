/*
 * Drives the Apple sign-in from the host's result to the game's callback. processAppleUserData
 * keeps the result as pending and passes its token and nonce to the bridge;
 * handleFirebaseValidation then compares the app's outcome with the pending pair and, on a match,
 * calls the sink. The tests play both the host and the app, and judge by what the recording sink,
 * host, bridge and log collected. The order matters: an outcome means something only after a host
 * result, and logout or a newer result changes what it is compared with.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingSignInSinks.h"
#include "SdkTest.h"
#include "client/AuthManagerPlugin.h"
#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AppleAuthProvider.h"
#include "core/user/auth/AppleUserData.h"
#include "core/user/auth/AppleUserResponseData.h"
#include "core/user/auth/DefaultAuthProviderFactory.h"

using namespace VornCore;
using VornTest::RecordingAppleCallbacks;

namespace {

const std::string kTag = "[Vorn>vorn.userAuth.apple.loginManager] => ";
const std::string kMismatch =
    kTag + " \"handleFirebaseValidation :- Firebase validation Done but apple data not present\"";
// The outer "s" is true for a failed sign-in too; the result is the text in "success" inside "d".
const std::string kSignedIn =
    R"({"s":true,"d":{"success":"true","appleid":"u1","emailID":"a@b.c","fullName":"Ada Lovelace"}})";
const std::string kFailed = R"({"s":true,"d":{"success":"false"}})";

// The default token and nonce equal those of outcome(), so completed() and outcome("true") form a
// matching pair. A test passes its own values to break the match or to tell two sign-ins apart.
AppleUserData completed(std::string token = "tok", std::string nonce = "raw-nonce") {
    return AppleUserData("apple_login", 0, "u1", "Ada Lovelace", "a@b.c", std::move(token), std::move(nonce));
}

// success is a DataMap and not a string, so that a case can pass the Boolean true as well as the
// text "true".
DataMap outcome(const DataMap& success, const std::string& token = "tok",
                const std::string& nonce = "raw-nonce") {
    return DataMap{{"success", success}, {"idToken", token}, {"rawNonce", nonce}};
}

// The host's sign-in for a test: records calls and never answers itself.
class RecordingAppleHost : public AppleProvider {
  public:
    // Because no answer comes from here, each test feeds the host's result in itself through
    // processAppleUserData.
    void login(const std::string& permissions) override { logins.push_back(permissions); }
    void logout() override { ++logouts; }
    std::vector<std::string> logins;
    int logouts = 0;
};

class AppleSignInTest : public VornTest::SdkTest {
  protected:
    // The plug-in is a member and so is built before this runs. The host is registered afterwards,
    // which means login has to find it at the time of the call.
    void SetUp() override {
        SdkTest::SetUp();
        startCore();
        ProviderRegistry::shared().registerAppleProvider(host);
    }
    // The cast gives null when the plug-in has no Apple provider; the tests use the result
    // unchecked, so the map below must keep its Apple entry.
    std::shared_ptr<AppleAuthProvider> provider() {
        return std::dynamic_pointer_cast<AppleAuthProvider>(plugin.authManager().provider(AuthType::Apple));
    }

    // Members are built in the order they are declared, and the plug-in's initializer copies this
    // pointer, so sink has to stay above plugin.
    std::shared_ptr<RecordingAppleCallbacks> sink = std::make_shared<RecordingAppleCallbacks>();
    std::shared_ptr<RecordingAppleHost> host = std::make_shared<RecordingAppleHost>();
    AuthManagerPlugin plugin{{{AuthType::Apple, AuthCallbacks::Apple{sink}}},
                             std::make_shared<DefaultAuthProviderFactory>()};
};

}  // namespace

// The map passed to login does not reach the host, which is given an empty text. The host does not
// answer, so the user is still not logged in afterwards.
TEST_F(AppleSignInTest, LoginStartsTheHostFlowWithTheEmptyText) {
    plugin.login(AuthType::Apple, DataMap{{"p", "email"}});
    EXPECT_EQ(host->logins, std::vector<std::string>{""});
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.userAuth.apple.authProvider] => login :- Apple Sign-In login request received"));
    EXPECT_FALSE(plugin.isLoggedIn(AuthType::Apple));
}

// Follows one sign-in through both steps. The search for "tok" near the end would also hit the
// word "token", so a new log line with that word on this path would fail the test even without
// showing a secret.
TEST_F(AppleSignInTest, ACompletedSignInGoesToFirebaseThenToTheGame) {
    provider()->processAppleUserData("login", completed());
    EXPECT_EQ(bridge->firebaseCalls(),
              (std::vector<std::pair<std::string, std::string>>{{"tok", "raw-nonce"}}));
    EXPECT_EQ(sink->size(), 0u);  // nothing before the app's outcome
    EXPECT_TRUE(log.contains(
        kTag + "processAppleUserData :- Sending Apple user data to Game for Firebase authentication"));

    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true"));
    // A successful outcome leaves the pending sign-in in place, which is why the same outcome
    // matches a second time.
    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true"));  // a repeat sends again
    EXPECT_EQ(sink->jsonOf("postSignInCallback"), (std::vector<std::string>{kSignedIn, kSignedIn}));
    EXPECT_EQ(log.matching("Final authentication callback sent successfully").size(), 2u);
    // No line shows the token or the nonce.
    EXPECT_TRUE(log.matching("tok").empty());
    EXPECT_TRUE(log.matching("raw-nonce").empty());
}

// There are two ways to fail. An outcome with the text "true" but another token or nonce is logged
// as a mismatch and keeps the pending sign-in, so a later correct outcome still works. An outcome
// without the text "true" drops the pending sign-in and logs nothing from the login manager. For
// example, nonce "other" is logged and the correct outcome then gives one callback, while the
// Boolean true is silent and the correct outcome then gives none.
TEST_F(AppleSignInTest, OutcomesThatDoNotSignIn) {
    struct Case {
        const char* what;
        DataMap outcome;
        bool logsMismatch;
        bool keepsPending;
    };
    const Case cases[] = {
        {"another nonce", outcome("true", "tok", "other"), true, true},
        {"another token", outcome("true", "other", "raw-nonce"), true, true},
        {"nonce of another case", outcome("true", "tok", "RAW-NONCE"), true, true},
        {"token missing", DataMap{{"success", "true"}, {"rawNonce", "raw-nonce"}}, true, true},
        {"Boolean true", outcome(true), false, false},
        {"false", outcome("false"), false, false},
        {"no success", DataMap{{"idToken", "tok"}, {"rawNonce", "raw-nonce"}}, false, false},
        {"not an object", DataMap("true"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own sink and plug-in, so a pending sign-in kept by one case cannot
        // match in the next.
        auto caseSink = std::make_shared<RecordingAppleCallbacks>();
        AuthManagerPlugin casePlugin({{AuthType::Apple, AuthCallbacks::Apple{caseSink}}},
                                     std::make_shared<DefaultAuthProviderFactory>());
        auto p =
            std::dynamic_pointer_cast<AppleAuthProvider>(casePlugin.authManager().provider(AuthType::Apple));
        p->processAppleUserData("login", completed());
        // Lines written while the host result was taken in are removed, so the checks below see
        // only those of the outcome.
        log.clear();
        casePlugin.handleFirebaseValidation(AuthType::Apple, c.outcome);
        EXPECT_EQ(caseSink->size(), 0u);
        EXPECT_EQ(log.contains(kMismatch), c.logsMismatch);
        if (!c.logsMismatch) {
            // The manager's tag contains this word, so an empty match means it logged nothing at
            // all for the outcome.
            EXPECT_TRUE(log.matching("loginManager").empty());
        }
        // The pending record is compared with a freshly made one, which shows that it was kept
        // unchanged and not merely that something is there.
        EXPECT_EQ(p->providerLoginManager()->appleUserData() == completed(), c.keepsPending);
        // A matching outcome now signs in only when the pending sign-in stayed.
        casePlugin.handleFirebaseValidation(AuthType::Apple, outcome("true"));
        EXPECT_EQ(caseSink->size(), c.keepsPending ? 1u : 0u);
    }
}

// A result without id, token or nonce has nothing for Firebase to check, so the game gets the
// failure directly and the bridge is not called. An empty token counts as missing, just like an
// absent id or nonce.
TEST_F(AppleSignInTest, HostResultsWithoutIdTokenOrNonceFailAtOnce) {
    const AppleUserData results[] = {
        AppleUserData("apple_login", -1),  // cancelled or failed
        AppleUserData("apple_login", 0, "u1", "", "", "", "raw-nonce"),
        AppleUserData("apple_login", 0, std::nullopt, "", "", "tok", "raw-nonce"),
        AppleUserData("apple_login", 0, "u1", "", "", "tok", std::nullopt),
    };
    for (const auto& r : results) provider()->processAppleUserData("login", r);
    EXPECT_TRUE(bridge->firebaseCalls().empty());
    // One failure for each entry of results: the 4 here and the one for the log lines must change
    // together with the list.
    EXPECT_EQ(sink->jsonOf("postSignInCallback"), std::vector<std::string>(4, kFailed));
    EXPECT_EQ(
        log.matching(
               "processAppleUserData :- ERROR: Missing essential Apple user data (id, idToken, or nonce)")
            .size(),
        4u);
}

// The outcome sent after logout carries the right token and nonce, yet it is treated as a mismatch
// because nothing is pending any more. Otherwise an answer arriving late could sign the user in
// again after a logout.
TEST_F(AppleSignInTest, LogoutDropsThePendingSignIn) {
    provider()->processAppleUserData("login", completed());
    plugin.logout(AuthType::Apple);
    EXPECT_EQ(host->logouts, 1);
    EXPECT_EQ(sink->size(), 0u);  // sign-out tells the game nothing
    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true"));
    EXPECT_EQ(sink->size(), 0u);
    EXPECT_TRUE(log.contains(kMismatch));

    // A new sign-in after the logout works again.
    provider()->processAppleUserData("login", completed("tok2", "n2"));
    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true", "tok2", "n2"));
    EXPECT_EQ(sink->size(), 1u);
}

// Only one sign-in is pending at a time. The outcome for tokA arrives after tokB has taken its
// place, so it is ignored, but it must not clear tokB, whose own outcome still signs in.
TEST_F(AppleSignInTest, ANewerHostResultReplacesThePendingOne) {
    provider()->processAppleUserData("login", completed("tokA", "nA"));
    provider()->processAppleUserData("login", completed("tokB", "nB"));
    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true", "tokA", "nA"));
    EXPECT_EQ(sink->size(), 0u);
    plugin.handleFirebaseValidation(AuthType::Apple, outcome("true", "tokB", "nB"));
    EXPECT_EQ(sink->size(), 1u);
}

TEST_F(AppleSignInTest, UnknownActionsAndUninitialisedProviders) {
    // The data is complete, so it is the action name alone that keeps it from reaching Firebase.
    provider()->processAppleUserData("logout", completed());
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.userAuth.apple.authProvider] => processAppleUserData :- ERROR: Unknown action "
        "type: logout"));
    EXPECT_TRUE(bridge->firebaseCalls().empty());

    auto manager = provider()->providerLoginManager();
    // The callback's data travels as std::any. An unknown action and a sign-out get by with an
    // empty one, but a login needs the type the manager casts to.
    manager->postActionCallback("apple_refresh", std::any());
    EXPECT_TRUE(log.contains(kTag + "postActionCallback :- ERROR: Unknown action type: apple_refresh"));
    manager->postActionCallback(AppleLoginManager::LOGOUT, std::any());
    EXPECT_EQ(sink->jsonOf("postSignOutCallback"), std::vector<std::string>{R"({"s":true})"});
    manager->postActionCallback(AppleLoginManager::LOGIN, std::any(42));  // data of another kind
    EXPECT_EQ(
        log.matching("postActionCallback :- ERROR: Stack trace - std::bad_any_cast: bad any_cast").size(),
        1u);
    // The one report is the bad cast; the unknown actions before it were only logged.
    EXPECT_EQ(bridge->exceptions().size(), 1u);

    // A provider made directly, without the factory, stays uninitialised. Each call must log its
    // refusal and return without throwing.
    AppleAuthProvider bare;
    log.clear();
    bare.login(std::nullopt);
    bare.logout();
    bare.processAppleUserData("login", completed());
    bare.handleFirebaseValidation(outcome("true"));
    const std::string tag = "[Vorn>vorn.userAuth.apple.authProvider] => ";
    // The whole log is compared, so the order and the absence of further lines count too.
    // handleFirebaseValidation writes only its error, while the other three first log the request.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  tag + "login :- Apple Sign-In login request received",
                  tag + "login :- ERROR: Apple provider not initialized, cannot proceed with login",
                  tag + "logout :- Apple Sign-Out request received",
                  tag + "logout :- ERROR: Apple provider not initialized, cannot proceed with logout",
                  tag + "processAppleUserData :- Processing Apple user data from Plova",
                  tag + "processAppleUserData :- ERROR: Apple provider not initialized, cannot process "
                        "user data",
                  tag + "handleFirebaseValidation :- ERROR: Apple provider not initialized, cannot "
                        "handle Firebase validation"}));
    // A host is registered, so the empty list shows that the bare provider stopped before asking
    // it.
    EXPECT_TRUE(host->logins.empty());
}

// An exception from the game's sink must not travel back into the caller; it is logged with its
// type name and reported to the bridge, for sign-in and sign-out alike.
TEST_F(AppleSignInTest, AFailingSinkIsLoggedAndReported) {
    class ThrowingSink : public IAppleCallbacks {
      public:
        void postSignInCallback(const VornNativeResponse&) override {
            throw std::runtime_error("channel closed");
        }
        // With an empty message, the expected log text ends after the type name, without a colon.
        void postSignOutCallback(const VornNativeResponse&) override { throw std::logic_error(""); }
    };
    AuthManagerPlugin failing({{AuthType::Apple, AuthCallbacks::Apple{std::make_shared<ThrowingSink>()}}},
                              std::make_shared<DefaultAuthProviderFactory>());
    auto p = std::dynamic_pointer_cast<AppleAuthProvider>(failing.authManager().provider(AuthType::Apple));
    p->processAppleUserData("login", completed());
    failing.handleFirebaseValidation(AuthType::Apple, outcome("true"));
    EXPECT_TRUE(
        log.contains(kTag + "postActionCallback :- ERROR: Stack trace - std::runtime_error: channel closed"));
    p->providerLoginManager()->postActionCallback(AppleLoginManager::LOGOUT, std::any());
    EXPECT_TRUE(log.contains(kTag + "postActionCallback :- ERROR: Stack trace - std::logic_error"));
    EXPECT_EQ(bridge->exceptions().size(), 2u);
}

// Without a bridge nobody can carry out the Firebase step and no outcome would follow, so the game
// is told of the failure during processAppleUserData itself. The instance changed here is the one
// startCore made in SetUp.
TEST_F(AppleSignInTest, AHostWithoutFirebaseStepFailsTheSignIn) {
    VornCore::Vorn::instance()->setBridgeSpecific(nullptr);
    provider()->processAppleUserData("login", completed());
    EXPECT_EQ(sink->jsonOf("postSignInCallback"), std::vector<std::string>{kFailed});
    EXPECT_TRUE(
        log.contains(kTag + "processAppleUserData :- ERROR: Exception processing Apple user data - the entry "
                            "object has no host callbacks"));
}

// Checks the records alone, without the fixture, as they need no running core. The JSON form
// carries the real token and nonce, while the text form hides them. Absent fields are left out of
// the JSON but appear as null in the text.
TEST(AppleRecords, JsonAndTextForms) {
    const AppleUserData full = completed();
    EXPECT_EQ(
        full.toJson().dump(),
        R"({"type":"apple_login","success":0,"id":"u1","name":"Ada Lovelace","email":"a@b.c","idToken":"tok","nonce":"raw-nonce"})");
    EXPECT_EQ(
        full.toString(),
        "AppleUserData(type=apple_login, success=0, id=u1, name=Ada Lovelace, email=a@b.c, idToken=<hidden>, "
        "nonce=<hidden>)");
    const AppleUserData idle("apple_login", -1);
    EXPECT_EQ(idle.toJson().dump(), R"({"type":"apple_login","success":-1})");
    EXPECT_EQ(idle.toString(),
              "AppleUserData(type=apple_login, success=-1, id=null, name=null, email=null, idToken=null, "
              "nonce=null)");
    EXPECT_EQ(AppleUserData::fromJson(full.toJson()), full);
    // success is required when reading, so a map with only a type gives no record.
    EXPECT_EQ(AppleUserData::fromJson(DataMap{{"type", "apple_login"}}), std::nullopt);
    EXPECT_EQ(full.hashCode(), completed().hashCode());
    // The two records differ only in their token, so the token has to take part in the hash.
    EXPECT_NE(full.hashCode(), completed("tok2").hashCode());

    const AppleUserResponseData failure;
    EXPECT_EQ(failure.toJson().dump(), "{}");
    // The record's own JSON leaves an unset success out, but the form for the game must state a
    // result, so toJsonObject fills in the text "false".
    EXPECT_EQ(AppleLoginManager::toJsonObject(failure).dump(), R"({"success":"false"})");
    const AppleUserResponseData partial("true", "u1");
    EXPECT_EQ(AppleLoginManager::toJsonObject(partial).dump(), R"({"success":"true","appleid":"u1"})");
    EXPECT_EQ(partial.toString(),
              "AppleUserResponseData(success=true, appleid=u1, emailID=null, fullName=null)");
    // Unlike AppleUserData, this record has no required field: an empty object reads back as the
    // default record.
    EXPECT_EQ(AppleUserResponseData::fromJson(DataMap::object()), failure);
}
