/*
 * Runs Facebook sign-in in both directions: commands pass through the plugin and its provider to a
 * recording host, and host results enter through processFacebookUserData and come out as JSON at a
 * recording sink. Each test gets its own host, sink and plugin, but the host is reached through
 * the shared ProviderRegistry, so SetUp has to register it before a command is sent. A throwing
 * host or sink must end in the log and in the bridge's exception list, not in the caller. The last
 * test needs no fixture and covers the user record alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingSignInSinks.h"
#include "SdkTest.h"
#include "client/AuthManagerPlugin.h"
#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AuthUserData.h"
#include "core/user/auth/DefaultAuthProviderFactory.h"
#include "core/user/auth/FacebookAuthProvider.h"

using namespace VornCore;
using VornTest::RecordingFacebookCallbacks;

namespace {

const std::string kProviderTag = "[Vorn>vorn.userAuth.facebook.authProvider] => ";
const std::string kManagerTag = "[Vorn>vorn.userAuth.facebook.loginManager] => ";

// The host's Facebook login for a test: records calls, answers isLoggedIn with `loggedIn`, and
// fails every operation when `failure` is set.
class RecordingFacebookHost : public FacebookProvider {
  public:
    // The call is recorded before the throw, so a test can count attempts even when the operation
    // fails.
    void login(const std::string& permissions) override {
        logins.push_back(permissions);
        if (failure) std::rethrow_exception(failure);
    }
    void logout() override {
        ++logouts;
        if (failure) std::rethrow_exception(failure);
    }
    bool isLoggedIn() override {
        if (failure) std::rethrow_exception(failure);
        return loggedIn;
    }
    std::vector<std::string> logins;
    int logouts = 0;
    bool loggedIn = false;
    // Null means success. The null check before std::rethrow_exception is required, because
    // rethrowing a null pointer is undefined. One stored exception can be thrown again by several
    // operations.
    std::exception_ptr failure;
};

class FacebookSignInTest : public VornTest::SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        startCore();
        ProviderRegistry::shared().registerFacebookProvider(host);
    }
    // The cast gives access to processFacebookUserData on the concrete class. It returns null if
    // the manager holds another provider type, so callers rely on the Facebook entry in the plugin
    // below.
    std::shared_ptr<FacebookAuthProvider> provider() {
        return std::dynamic_pointer_cast<FacebookAuthProvider>(
            plugin.authManager().provider(AuthType::Facebook));
    }

    // Must stay above `plugin`: members are initialised in declaration order, and the plugin's
    // initialiser copies this pointer.
    std::shared_ptr<RecordingFacebookCallbacks> sink = std::make_shared<RecordingFacebookCallbacks>();
    std::shared_ptr<RecordingFacebookHost> host = std::make_shared<RecordingFacebookHost>();
    // The default factory builds the real provider, so only the host and the sink are test
    // doubles.
    AuthManagerPlugin plugin{{{AuthType::Facebook, AuthCallbacks::Facebook{sink}}},
                             std::make_shared<DefaultAuthProviderFactory>()};
};

}  // namespace

TEST_F(FacebookSignInTest, LoginPassesThePermissionsTextOnUnchanged) {
    plugin.login(AuthType::Facebook, DataMap{{"p", "email, public_profile"}, {"other", 1}});
    // An empty permissions text still counts as given and is passed on; only a missing or non-text
    // value is refused, as the next test shows.
    plugin.login(AuthType::Facebook, DataMap{{"p", ""}});
    EXPECT_EQ(host->logins, (std::vector<std::string>{"email, public_profile", ""}));
    EXPECT_TRUE(
        log.contains(kProviderTag +
                     "login :- Starting Facebook Sign-In through FacebookLoginManager with Permissions "
                     "parameter: email, public_profile"));
}

TEST_F(FacebookSignInTest, LoginWithoutAPermissionsTextIsRefused) {
    // Five ways to lack a text under "p": no info at all, an empty object, a number, a null and an
    // array. Each must log one refusal, hence the count of 5 below.
    const std::optional<DataMap> infos[] = {std::nullopt, DataMap::object(), DataMap{{"p", 5}},
                                            DataMap{{"p", nullptr}}, DataMap::array()};
    for (const auto& info : infos) plugin.login(AuthType::Facebook, info);
    EXPECT_TRUE(host->logins.empty());
    EXPECT_EQ(log.matching("login :- ERROR: Invalid login info - missing permissions parameter").size(), 5u);
}

TEST_F(FacebookSignInTest, HostResultsReachTheSinks) {
    struct Case {
        const char* action;
        AuthUserData record;
        const char* operation;
        std::string json;
    };
    // A login with success 0 sends the record without its unset fields, so the absent gender gives
    // no key instead of a null. The permissions stay one list element, comma included. A logout
    // sends only the outer flag, whatever its success value or id.
    const Case cases[] = {
        {"login",
         AuthUserData("login", 0, "10203", "Ada", std::nullopt, "ada@x.y", "tfb",
                      std::vector<std::string>{"email,public_profile"}),
         "postSignInCallback",
         R"({"s":true,"d":{"type":"login","success":0,"id":"10203","name":"Ada","email":"ada@x.y","tokenForBusiness":"tfb","grantedPermissions":["email,public_profile"]}})"},
        {"login", AuthUserData("login", -1), "postSignInCallback",
         R"({"s":true,"d":{"type":"login","success":-1}})"},
        // A failure keeps only type and success, whatever else the record holds.
        {"login", AuthUserData("login", -1, "10203", "Ada"), "postSignInCallback",
         R"({"s":true,"d":{"type":"login","success":-1}})"},
        {"logout", AuthUserData("logout", 1), "postSignOutCallback", R"({"s":true})"},
        {"logout", AuthUserData("logout", 0, "10203"), "postSignOutCallback", R"({"s":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        provider()->processFacebookUserData(c.action, c.record);
        const auto calls = sink->calls();
        // Stops the test before back() would be called on an empty vector.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().operation, c.operation);
        EXPECT_EQ(calls.back().json, c.json);
    }
    // The sink is shared by the whole loop, so five calls after five cases prove that each record
    // was delivered exactly once.
    EXPECT_EQ(sink->size(), 5u);
}

TEST_F(FacebookSignInTest, TheLoginLinesShowNoProfileValues) {
    provider()->processFacebookUserData("login",
                                        AuthUserData("login", 0, "10203", "Ada", "f", "ada@x.y", "tfb"));
    // Only the start of the id may appear: "10203" is logged as "10", and the checks below make
    // sure that the full id, the name and the business token occur in no line.
    EXPECT_TRUE(log.contains(kManagerTag + "toJsonObject :- User ID: 10"));
    EXPECT_TRUE(log.contains(kManagerTag + "toJsonObject :- User name: provided"));
    EXPECT_TRUE(log.contains(kManagerTag + "toJsonObject :- User email: provided"));
    EXPECT_TRUE(log.contains(kManagerTag + "postActionCallback :- Login JSON object created successfully "
                                           "type,success,id,name,gender,email,tokenForBusiness"));
    EXPECT_TRUE(log.matching("Ada").empty());
    EXPECT_TRUE(log.matching("10203").empty());
    EXPECT_TRUE(log.matching("tfb").empty());

    log.clear();
    // An empty name is logged like a missing one, as "not provided".
    provider()->processFacebookUserData("login", AuthUserData("login", 0, std::nullopt, ""));
    EXPECT_TRUE(log.contains(kManagerTag + "toJsonObject :- User ID: not provided"));
    EXPECT_TRUE(log.contains(kManagerTag + "toJsonObject :- User name: not provided"));
}

TEST_F(FacebookSignInTest, LogoutAndLoginState) {
    plugin.logout(AuthType::Facebook);
    EXPECT_EQ(host->logouts, 1);
    EXPECT_EQ(sink->size(), 0u);  // the host reports the logout itself
    EXPECT_FALSE(plugin.isLoggedIn(AuthType::Facebook));
    // Only the host's flag changes here, with no login call, so the answer must come from asking
    // the host again and not from remembered state.
    host->loggedIn = true;
    EXPECT_TRUE(plugin.isLoggedIn(AuthType::Facebook));
    EXPECT_TRUE(log.contains(kProviderTag + "isLoggedIn :- Facebook Sign-In status result: true"));

    // Without a registered host the fallback answers.
    ProviderRegistry::shared().registerFacebookProvider(nullptr);
    // The host object still says true, so false shows that the registry is consulted anew and no
    // earlier host is kept.
    EXPECT_FALSE(plugin.isLoggedIn(AuthType::Facebook));
}

TEST_F(FacebookSignInTest, AFailingHostIsLoggedAndReported) {
    host->failure = std::make_exception_ptr(std::runtime_error("sdk down"));
    plugin.login(AuthType::Facebook, DataMap{{"p", "email"}});
    plugin.logout(AuthType::Facebook);
    // A failed status check counts as signed out: the manager logs the exception and the provider
    // then logs the result false as usual.
    EXPECT_FALSE(plugin.isLoggedIn(AuthType::Facebook));
    EXPECT_TRUE(log.contains(kManagerTag + "login :- ERROR: Exception during Facebook login - sdk down"));
    EXPECT_TRUE(log.contains(kManagerTag + "logout :- ERROR: Exception during Facebook logout - sdk down"));
    EXPECT_TRUE(log.contains(kManagerTag +
                             "isLoggedIn :- ERROR: Exception checking Facebook login status - sdk down"));
    EXPECT_TRUE(log.contains(kProviderTag + "isLoggedIn :- Facebook Sign-In status result: false"));
    // One report for each of the three failed operations, with the exception's type name in front
    // of its message.
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>(3, "std::runtime_error: sdk down"));
}

TEST_F(FacebookSignInTest, UnknownActionsFailingSinksAndUninitialisedProviders) {
    provider()->processFacebookUserData("refresh", AuthUserData("refresh", 0));
    EXPECT_TRUE(log.contains(kManagerTag + "postActionCallback :- Unknown action type: refresh"));
    EXPECT_EQ(sink->size(), 0u);

    // The empty message matters: it is logged as "null" in the line checked below. The override is
    // private but still runs, since the manager calls it through the base class.
    class ThrowingSink : public RecordingFacebookCallbacks {
        void postSignInCallback(const VornNativeResponse&) override { throw std::runtime_error(""); }
    };
    FacebookLoginManager failing(std::make_shared<ThrowingSink>());
    failing.postActionCallback("login", AuthUserData("login", -1));
    EXPECT_TRUE(log.contains(kManagerTag + "postActionCallback :- ERROR: Exception posting callback - null"));
    // Exactly one, so the unknown action above was logged without being reported as an exception.
    EXPECT_EQ(bridge->exceptions().size(), 1u);

    // Default-constructed and never initialised. The log is cleared first because the whole list
    // of lines is compared, order included.
    FacebookAuthProvider bare;
    log.clear();
    bare.login(DataMap{{"p", "email"}});
    bare.logout();
    EXPECT_FALSE(bare.isLoggedIn());
    bare.processFacebookUserData("login", AuthUserData("login", 0));
    bare.getRefreshToken();
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            kProviderTag + "login :- Facebook Sign-In login request received",
            kProviderTag + "login :- ERROR: Facebook provider not initialized, cannot proceed with login",
            kProviderTag + "logout :- Facebook Sign-Out request received",
            kProviderTag + "logout :- ERROR: Facebook provider not initialized, cannot proceed with logout",
            kProviderTag + "isLoggedIn :- Checking Facebook Sign-In status",
            kProviderTag + "isLoggedIn :- Facebook Sign-In status result: false",
            kProviderTag + "processFacebookUserData :- Processing Facebook user data from Plova post action "
                           "callback : login",
            kProviderTag +
                "processFacebookUserData :- ERROR: Facebook provider not initialized, cannot process "
                "user data",
            kProviderTag + "getRefreshToken :- Facebook refresh token request not supported on iOS"}));
    // A host is registered, yet the uninitialised provider must not reach it.
    EXPECT_TRUE(host->logins.empty());
}

TEST(AuthUserDataRecord, JsonTextFormAndEquality) {
    const AuthUserData full("login", 0, "1", "Ada", "f", "a@b", "tfb",
                            std::vector<std::string>{"email,public_profile"});
    EXPECT_EQ(
        full.toString(),
        "AuthUserData(type=login, success=0, id=1, name=Ada, gender=f, email=a@b, tokenForBusiness=tfb, "
        "grantedPermissions=[email,public_profile])");
    EXPECT_EQ(AuthUserData("logout", 1).toString(),
              "AuthUserData(type=logout, success=1, id=null, name=null, gender=null, email=null, "
              "tokenForBusiness=null, grantedPermissions=null)");
    EXPECT_EQ(AuthUserData::fromJson(full.toJson()), full);
    // A record without a type is rejected by an empty result, not by an exception.
    EXPECT_EQ(AuthUserData::fromJson(DataMap{{"success", 0}}), std::nullopt);
    EXPECT_EQ(full.hashCode(), AuthUserData(full).hashCode());
    // An empty permissions list is a value of its own and must not equal a list with one entry.
    EXPECT_NE(full, AuthUserData("login", 0, "1", "Ada", "f", "a@b", "tfb", std::vector<std::string>{}));
}
