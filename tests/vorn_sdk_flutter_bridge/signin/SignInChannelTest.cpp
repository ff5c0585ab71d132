// Sign-in through the channel with the shipped facade, the provider layer and the vendor
// stand-ins: each sign-in reaches Dart as its event, on the thread the vendor answered on; the
// Apple sign-in only after the app's Firebase outcome came back through the sign-in router.
#include <thread>

#include "../../plovaCode/auth/SignInFixture.h"
#include "AuthRouter.h"
#include "BridgeState.h"
#include "PluginChannel.h"
#include "UsersRouter.h"
#include "core/utils/logger/LoggerConstants.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;
using VornPlatform::ReplyMode;

namespace {

constexpr const char* kAppleEvent = "vorn.userAuth.apple.postSignInCallback";
constexpr const char* kFacebookEvent = "vorn.userAuth.facebook.postSignInCallback";
constexpr const char* kFacebookSignOut = "vorn.userAuth.facebook.postSignOutCallback";

class SignInChannelTest : public VornTest::SignInFixture, protected VornTest::PluginChannel {
  protected:
    // The order matters: the fixture is set up first, then the plugin is registered, then it is
    // initialised. The final assertion ends the test before its body runs if no UsersRouter is in
    // place, which is why authRouter() can dereference the result without a check.
    void SetUp() override {
        SignInFixture::SetUp();
        registerPlugin();
        PlovaVornSdkFlutterBridgePlugin::initialise(nullptr);
        ASSERT_NE(BridgeState::usersRouterAs<UsersRouter>(), nullptr);
    }

    // Captures stdout only while the call runs and appends it to `printed`, which grows over the
    // whole test. An exact comparison with `printed` therefore also covers the output of earlier
    // sends.
    std::shared_ptr<VornPlatform::DartCall> send(const std::string& method, const EncodableValue& args) {
        testing::internal::CaptureStdout();
        auto reply = call(method, args);
        printed += testing::internal::GetCapturedStdout();
        return reply;
    }
    static AuthRouter& authRouter() { return *BridgeState::usersRouterAs<UsersRouter>()->authRouter(); }

    std::string printed;
};

// Compared as exact text, so key order and spacing count. The adjacent literals join into one JSON
// string without a line break.
const std::string kAppleIdentity =
    R"({"s":true,"d":{"success":"true","appleid":"001234.0f1e2d3c.0042","emailID":"player@example.com",)"
    R"("fullName":"Ada Lovelace"}})";

}  // namespace

TEST_F(SignInChannelTest, AppleSignInReachesDartAfterTheFirebaseHandOff) {
    // authType 1 selects Apple. No info is passed, which the log line shows as an empty list.
    auto reply = send("Users.auth.login", EncodableMap{{"authType", 1}});
    EXPECT_EQ(reply->kind(), ReplyKind::Nil);
    EXPECT_EQ(printed, "AuthRouter: login called with authType: Apple, info: []\n");
    // Each hand-off is a pair: `first` goes back as idToken and `second` as rawNonce. The size
    // must be asserted because element 0 is read below.
    const auto handOff = bridge->firebaseCalls();
    ASSERT_EQ(handOff.size(), 1u);
    EXPECT_TRUE(engine.eventsNamed(kAppleEvent).empty());

    // The app reports its Firebase outcome from its own thread; the event leaves on that thread.
    const VornCore::DataMap outcome{
        {"success", "true"}, {"idToken", handOff[0].first}, {"rawNonce", handOff[0].second}};
    // The lambda borrows `outcome` by reference, so the join has to come before that goes out of
    // scope. It also ensures the call has finished before the events are read.
    std::thread app([&] { authRouter().handleFirebaseValidation(1, outcome); });
    app.join();
    const auto events = engine.eventsNamed(kAppleEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<std::string>(events[0].argument), kAppleIdentity);
    EXPECT_FALSE(events[0].onMainThread);
    EXPECT_TRUE(engine.eventsNamed(kFacebookEvent).empty());
}

TEST_F(SignInChannelTest, AppleOutcomeWithTheWrongIndexIsDropped) {
    send("Users.auth.login", EncodableMap{{"authType", 1}});
    const auto handOff = bridge->firebaseCalls();
    ASSERT_EQ(handOff.size(), 1u);
    const VornCore::DataMap outcome{
        {"success", "true"}, {"idToken", handOff[0].first}, {"rawNonce", handOff[0].second}};
    // The outcome itself is the valid one, so only the index can cause the drop.
    authRouter().handleFirebaseValidation(2, outcome);
    authRouter().handleFirebaseValidation(0, outcome);  // the Facebook provider has no hand-off
    EXPECT_TRUE(engine.events().empty());
    // Index 1 still succeeds, which proves that the two dropped calls did not use up the pending
    // hand-off.
    authRouter().handleFirebaseValidation(1, outcome);
    EXPECT_EQ(argumentsOf(kAppleEvent), std::vector<std::string>{kAppleIdentity});
}

TEST_F(SignInChannelTest, FacebookSignInAndOutReachDartAndChangeTheLoggedInAnswer) {
    const EncodableMap byFacebook{{"authType", 0}};
    EXPECT_EQ(send("Users.auth.isLoggedIn", byFacebook)->value(), EncodableValue(false));

    auto reply =
        send("Users.auth.login", EncodableMap{{"authType", 0}, {"info", EncodableMap{{"p", "email"}}}});
    EXPECT_EQ(reply->kind(), ReplyKind::Nil);
    // The log names only the keys of info: {"p": "email"} is printed as ["p"], without the value.
    // The earlier isLoggedIn added nothing to `printed`.
    EXPECT_EQ(printed, "AuthRouter: login called with authType: Facebook, info: [\"p\"]\n");
    // The value under "p" arrives as the permission list. at(0) throws if no log-in was recorded,
    // so the test fails instead of reading past the end.
    EXPECT_EQ(facebookStandIn().logIns().at(0).permissions, std::vector<std::string>{"email"});
    // The whole list is compared, so a second event would fail the test as well as a wrong one.
    EXPECT_EQ(argumentsOf(kFacebookEvent),
              std::vector<std::string>{
                  R"({"s":true,"d":{"type":"login","success":0,"id":"10203040506070","name":"Ada Lovelace",)"
                  R"("gender":"female","email":"ada@example.com","tokenForBusiness":"tfb-0001",)"
                  R"("grantedPermissions":["email"]}})"});
    EXPECT_EQ(send("Users.auth.isLoggedIn", byFacebook)->value(), EncodableValue(true));

    EXPECT_EQ(send("Users.auth.logout", byFacebook)->kind(), ReplyKind::Nil);
    EXPECT_EQ(argumentsOf(kFacebookSignOut), std::vector<std::string>{R"({"s":true})"});
    EXPECT_EQ(send("Users.auth.isLoggedIn", byFacebook)->value(), EncodableValue(false));
    EXPECT_EQ(send("Users.auth.getRefreshToken", byFacebook)->kind(), ReplyKind::Nil);
    EXPECT_TRUE(engine.eventsNamed(kAppleEvent).empty());
}

// The reply does not wait for the outcome: the vendor answers later on its own thread, and the
// event leaves from there.
TEST_F(SignInChannelTest, TheReplyComesFirstAndTheEventFromTheVendorsThread) {
    facebookStandIn().replies().setMode(ReplyMode::Later);
    auto reply =
        send("Users.auth.login", EncodableMap{{"authType", 0}, {"info", EncodableMap{{"p", "email"}}}});
    EXPECT_EQ(reply->kind(), ReplyKind::Nil);
    // Without this wait the events could be read before the vendor's thread has sent any.
    ASSERT_TRUE(facebookStandIn().replies().waitIdle());
    const auto events = engine.eventsNamed(kFacebookEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].onMainThread);
}

TEST_F(SignInChannelTest, TheStartUpMakesAUsersRouterWithItsOwnSignInRouter) {
    auto users = BridgeState::usersRouterAs<UsersRouter>();
    EXPECT_EQ(users->classRoute(), "Users");
    EXPECT_EQ(users->logTag(), "vorn.UsersRouter");
    EXPECT_EQ(users->authRouter()->classRoute(), "auth");
    EXPECT_EQ(users->authRouter()->logTag(), "vorn.AuthRouter");
    // Every users router made has a sign-in router, and so a facade, of its own.
    auto other = std::dynamic_pointer_cast<UsersRouter>(BridgeState::makeUsersRouter());
    ASSERT_NE(other, nullptr);
    // Compares the pointers, so two distinct sign-in routers are required even if their contents
    // match.
    EXPECT_NE(other->authRouter(), users->authRouter());
}
