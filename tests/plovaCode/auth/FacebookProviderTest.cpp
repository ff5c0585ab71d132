#include <gtest/gtest.h>

#include "FacebookLoginManager.h"
#include "ScopedControls.h"
#include "SignInFixture.h"
#include "clock/Clock.h"
#include "facebook/AccessToken.h"
#include "ui/WindowScene.h"

using namespace VornCore;
using VornPlatform::FacebookLoginAnswer;
using VornPlatform::GraphAnswer;
using VornPlatform::ReplyMode;

namespace {

// Here success is a number: -1 for a failure and 0 for a login. The outer s is true in both cases.
const std::string kFailed = R"({"s":true,"d":{"type":"login","success":-1}})";
// Results are compared as exact text, so the order of the keys matters. The last field is
// requested as token_for_business but reported as tokenForBusiness.
const std::string kProfile =
    R"("id":"10203040506070","name":"Ada Lovelace","gender":"female","email":"ada@example.com","tokenForBusiness":"tfb-0001")";

// The permissions form an array with a single element, the comma-joined names: email and
// public_profile give one string and not two entries.
std::string signedIn(const std::string& permissions) {
    return R"({"s":true,"d":{"type":"login","success":0,)" + kProfile + R"(,"grantedPermissions":[")" +
           permissions + R"("]}})";
}

class FacebookProviderTest : public VornTest::SignInFixture {
  protected:
    void login(const std::string& permissions) {
        plugin().login(AuthType::Facebook, DataMap{{"p", permissions}});
    }
};

}  // namespace

TEST_F(FacebookProviderTest, LoginRunsTheDialogThenTheProfileRequest) {
    // A root controller made by the test replaces the fixture's window, so the check on from can
    // prove which controller the dialog is presented from.
    const auto root = std::make_shared<VornPlatform::ViewController>("game");
    VornPlatform::Application::shared().connectSingleWindow(root);
    login("email,public_profile");

    const auto logIns = facebookStandIn().logIns();
    ASSERT_EQ(logIns.size(), 1u);
    EXPECT_EQ(logIns[0].permissions, (std::vector<std::string>{"email", "public_profile"}));
    EXPECT_EQ(logIns[0].from, root);
    const auto graphs = facebookStandIn().graphRequests();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0].graphPath, "/me");
    EXPECT_EQ(graphs[0].httpMethod, "GET");
    EXPECT_EQ(graphs[0].parameters, (nlohmann::json{{"fields", "id,name,email,gender,token_for_business"}}));
    EXPECT_TRUE(graphs[0].tokenValid);
    EXPECT_EQ(facebook->jsonOf("postSignInCallback"),
              std::vector<std::string>{signedIn("email,public_profile")});
    EXPECT_TRUE(plugin().isLoggedIn(AuthType::Facebook));
    EXPECT_EQ(facebookStandIn().loginManagersMade(), 1);
}

TEST_F(FacebookProviderTest, ResultsArriveOnTheSdksThread) {
    facebookStandIn().replies().setMode(ReplyMode::Later);
    login("email");
    // The wait has to cover two replies, the dialog's and that of the profile request it sets off;
    // the game gets its one result after the second.
    ASSERT_TRUE(facebookStandIn().replies().waitIdle());
    const auto calls = facebook->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].json, signedIn("email"));
    EXPECT_EQ(calls[0].threadName, "FacebookSDK");
    EXPECT_FALSE(calls[0].onMainThread);
}

TEST_F(FacebookProviderTest, ADialogThatEndsWithoutLoginIsAFailure) {
    for (const auto kind : {FacebookLoginAnswer::Kind::Cancel, FacebookLoginAnswer::Kind::Error,
                            FacebookLoginAnswer::Kind::Nothing}) {
        facebookStandIn().setLoginAnswer(FacebookLoginAnswer::of(kind));
        login("email");
    }
    EXPECT_EQ(facebookStandIn().logIns().size(), 3u);
    EXPECT_TRUE(facebookStandIn().graphRequests().empty());
    EXPECT_EQ(facebook->jsonOf("postSignInCallback"), std::vector<std::string>(3, kFailed));
    EXPECT_FALSE(plugin().isLoggedIn(AuthType::Facebook));
}

TEST_F(FacebookProviderTest, AlreadyLoggedInReportsTheProfileWithoutADialog) {
    facebookStandIn().signIn({"email", "user_friends"});
    login("email,public_profile");
    EXPECT_TRUE(facebookStandIn().logIns().empty());
    EXPECT_EQ(facebookStandIn().graphRequests().size(), 1u);
    // The permissions come from the token already held and not from this login's request:
    // user_friends is reported although it was not asked for, and public_profile is absent.
    EXPECT_EQ(facebook->jsonOf("postSignInCallback"),
              std::vector<std::string>{signedIn("email,user_friends")});
}

TEST_F(FacebookProviderTest, WithoutAPresentingViewControllerTheLoginFails) {
    // The fourth screen does have a window, but one without a root view controller. That is not
    // enough, because the dialog needs a controller to be presented from.
    const std::vector<std::vector<std::shared_ptr<VornPlatform::Scene>>> screens = {
        {},
        {std::make_shared<VornPlatform::Scene>()},
        {std::make_shared<VornPlatform::WindowScene>()},
        {std::make_shared<VornPlatform::WindowScene>(
            std::vector<std::shared_ptr<VornPlatform::Window>>{std::make_shared<VornPlatform::Window>()})},
    };
    for (const auto& scenes : screens) {
        VornPlatform::Application::shared().setConnectedScenes(scenes);
        login("email");
    }
    EXPECT_TRUE(facebookStandIn().logIns().empty());
    EXPECT_EQ(facebook->jsonOf("postSignInCallback"), std::vector<std::string>(4, kFailed));
}

TEST_F(FacebookProviderTest, TheProfileRequestDecidesTheResult) {
    struct Case {
        const char* what;
        GraphAnswer answer;
        std::string json;
    };
    GraphAnswer notAnObject;
    notAnObject.result = "plain text";
    GraphAnswer partial;
    // Fields of the wrong kind are left out and not converted: the number 10203 and the null
    // gender vanish, while the text name stays. The login still counts as a success.
    partial.result = {{"id", 10203}, {"name", "Ada"}, {"gender", nullptr}};
    const Case cases[] = {
        {"error", GraphAnswer::error(), kFailed},
        {"not an object", notAnObject,
         R"({"s":true,"d":{"type":"login","success":0,"grantedPermissions":["email"]}})"},
        {"fields of other kinds", partial,
         R"({"s":true,"d":{"type":"login","success":0,"name":"Ada","grantedPermissions":["email"]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the token from the round before would still be held and the login
        // would skip the dialog. The sink keeps its earlier results, hence back() below.
        facebookStandIn().reset();
        facebookStandIn().setGraphAnswer(c.answer);
        login("email");
        ASSERT_FALSE(facebook->calls().empty());
        EXPECT_EQ(facebook->calls().back().json, c.json);
    }
}

TEST_F(FacebookProviderTest, AnExpiredTokenFailsTheProfileRequest) {
    auto answer = FacebookLoginAnswer();
    answer.tokenLifetimeMs = 0;  // expired the moment it is issued
    facebookStandIn().setLoginAnswer(answer);
    login("email");
    // The dialog itself succeeded, yet no profile request goes out with a token that has already
    // run out.
    EXPECT_TRUE(facebookStandIn().graphRequests().empty());
    EXPECT_EQ(facebook->jsonOf("postSignInCallback"), std::vector<std::string>{kFailed});
}

TEST_F(FacebookProviderTest, LogoutIsReportedAtOnce) {
    login("email");
    plugin().logout(AuthType::Facebook);
    EXPECT_EQ(facebookStandIn().logOuts(), 1);
    // The sign-out result has no d part, and it does not depend on the token being gone, as the
    // second half of the test shows.
    EXPECT_EQ(facebook->jsonOf("postSignOutCallback"), std::vector<std::string>{R"({"s":true})"});
    EXPECT_FALSE(plugin().isLoggedIn(AuthType::Facebook));

    // A logout that did not take: still reported; the login stays.
    login("email");
    facebookStandIn().setLogoutKeepsToken(true);
    plugin().logout(AuthType::Facebook);
    EXPECT_EQ(facebook->jsonOf("postSignOutCallback").size(), 2u);
    EXPECT_TRUE(plugin().isLoggedIn(AuthType::Facebook));
}

TEST_F(FacebookProviderTest, IsLoggedInFollowsTheTokensExpiry) {
    VornTest::ScopedClock clock(1'700'000'000'000);
    EXPECT_FALSE(plugin().isLoggedIn(AuthType::Facebook));
    facebookStandIn().signIn({"email"});
    EXPECT_TRUE(plugin().isLoggedIn(AuthType::Facebook));
    // Moves the clock 3,600,000 ms on, to 1'700'003'600'000. The token has then expired without a
    // logout, so the login state must be worked out from the time at each question and not
    // remembered.
    clock.advanceMs(3600 * 1000);
    EXPECT_FALSE(plugin().isLoggedIn(AuthType::Facebook));
    EXPECT_FALSE(PlovaCode::FacebookLoginManager::isFacebookLoggedIn());
}

TEST_F(FacebookProviderTest, ThePermissionsTextIsSplitAndTrimmed) {
    struct Case {
        std::string text;
        std::vector<std::string> permissions;
    };
    // The text is split at commas, each piece is trimmed of spaces, tabs and line ends, empty
    // pieces are dropped and the order is kept. The second row has three pieces and yields two
    // names. Text without names still opens the dialog, with an empty list.
    const Case cases[] = {
        {"email,public_profile", {"email", "public_profile"}},
        {" email , ,\tpublic_profile\n", {"email", "public_profile"}},
        {"user_friends,email", {"user_friends", "email"}},
        {"email", {"email"}},
        {"", {}},
        {" , ,", {}},
    };
    // With no reply no token is issued, so each of the six logins opens a dialog of its own and
    // none takes the path for a user already logged in.
    facebookStandIn().replies().setMode(ReplyMode::Never);
    for (const auto& c : cases) login(c.text);
    const auto logIns = facebookStandIn().logIns();
    ASSERT_EQ(logIns.size(), std::size(cases));
    for (size_t i = 0; i < logIns.size(); ++i)
        EXPECT_EQ(logIns[i].permissions, cases[i].permissions) << cases[i].text;
    ASSERT_TRUE(facebookStandIn().replies().waitIdle());
    EXPECT_EQ(facebook->size(), 0u);  // the dialog never answered
}

TEST_F(FacebookProviderTest, GrantedPermissionsAreJoinedInSetOrder) {
    auto answer = FacebookLoginAnswer();
    // A std::set is sorted, so email comes first in the joined text although it is listed and
    // requested second.
    answer.granted = std::set<std::string>{"public_profile", "email"};
    facebookStandIn().setLoginAnswer(answer);
    login("public_profile,email");
    EXPECT_EQ(PlovaCode::FacebookLoginManager::grantedPermissions(), "email,public_profile");

    // No granted permissions: the element is left out.
    answer.granted = std::set<std::string>{};
    facebookStandIn().reset();
    facebookStandIn().setLoginAnswer(answer);
    login("email");
    EXPECT_EQ(facebook->calls().back().json,
              R"({"s":true,"d":{"type":"login","success":0,)" + kProfile + "}}");
}

TEST_F(FacebookProviderTest, ResultsBeforeTheFacadeExistsAreDropped) {
    facebookStandIn().replies().setMode(ReplyMode::Later);
    // Goes to the manager directly, because plugin() would create the facade. The profile request
    // still runs, but neither its result nor that of the logout has a receiver.
    PlovaCode::FacebookLoginManager::login("email", std::make_shared<VornPlatform::ViewController>());
    ASSERT_TRUE(facebookStandIn().replies().waitIdle());
    PlovaCode::FacebookLoginManager::logout();
    EXPECT_EQ(facebookStandIn().graphRequests().size(), 1u);
    EXPECT_TRUE(log.matching("processFacebookUserData").empty());
}
