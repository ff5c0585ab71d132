// The sign-in routes through the channel, with the core's sign-in facade over recording providers:
// per method name and arguments, the reply kind, the core call made, the log lines and the
// standard-output trace; the facade made once, by the first call that reaches the core, from any
// thread; the Firebase hand-off.
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "AuthRouter.h"
#include "BridgeFixture.h"
#include "BridgeState.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "RecordingAuthProviders.h"
#include "UsersRouter.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;

namespace {

// Prefix of the expected lines from the router's log. It is a plain C string, so one side of a "+"
// with it must be a std::string.
constexpr const char* kAuthLine = "[Vorn>vorn.AuthRouter] => ";
// The refused method name follows this text in full, so a case appends exactly what was sent over
// the channel.
const std::string kInvalidMethod =
    std::string(kAuthLine) + "Vorn AuthRouter.handleRoute called with invalid method : ";

class SignInRoutesTest : public BridgeTest::BridgeFixture {
  protected:
    // The base set-up comes first, then the router takes its facade maker from the seam. The same
    // AuthRouter goes into the users router in BridgeState, so commands sent by call() and direct
    // handleFirebaseValidation() calls meet in one object and share its facade.
    void SetUp() override {
        BridgeFixture::SetUp();
        authRouter = std::make_shared<AuthRouter>(seam.maker());
        BridgeState::setUsersRouter(std::make_shared<UsersRouter>(authRouter));
    }

    // Googletest builds a new fixture object per test, so the facade count and the recorded calls
    // start empty in each one.
    BridgeTest::RecordingAuthSeam seam;
    std::shared_ptr<AuthRouter> authRouter;
};

// Takes an EncodableValue rather than an int, so that cases can put a double, a Boolean or a text
// under the same key.
EncodableValue authType(EncodableValue index) {
    return EncodableMap{{"authType", std::move(index)}};
}

// Serves twice: as the message of the error reply and, behind kAuthLine, as the log line.
std::string invalidIndex(const std::string& index) {
    return "Invalid authType index: " + index;
}

// The keys are given as the printed list, for example ["p", "accessToken"]. The newline belongs to
// the text because the captured output is compared whole.
std::string trace(const std::string& type, const std::string& keys) {
    return "AuthRouter: login called with authType: " + type + ", info: " + keys + "\n";
}

}  // namespace

TEST_F(SignInRoutesTest, EachCommandGetsItsReplyCoreCallAndLogLine) {
    struct Case {
        std::string name;
        std::string method;
        // std::nullopt makes the call pass a null pointer, which is not the same as a value that
        // holds null.
        std::optional<EncodableValue> args;
        // An unknown command under "Users.auth" is answered NotImplemented. A missing command or a
        // different second piece is only logged and gets no reply, which is kind None.
        ReplyKind kind;
        EncodableValue value;  // the reply value (Value) or the error message (Error)
        std::vector<std::string> calls;
        std::vector<std::string> lines;
        std::string stdoutText;
    };
    // The token must turn up in the recorded core call but not on standard output. The whole-text
    // comparison of the trace would fail if a value were printed with its key.
    const EncodableValue secretInfo =
        EncodableMap{{"authType", 0}, {"info", EncodableMap{{"p", "email"}, {"accessToken", "s3cret"}}}};
    // One value of each kind, to show that none turns into another on the way: 5 stays an integer
    // beside 2.5, true does not become 1, and the null inside the nested list survives.
    const EncodableValue mixedInfo = EncodableMap{
        {"authType", 1},
        {"info", EncodableMap{{"n", int64_t{5}},
                              {"d", 2.5},
                              {"b", true},
                              {"nested", EncodableMap{{"list", EncodableList{1, "x", EncodableValue()}}}}}}};
    const auto invalid = [](const std::string& index) {
        return std::vector<std::string>{kAuthLine + invalidIndex(index)};
    };
    // An index that cannot be read as a 32-bit integer is reported as -1, whatever was sent.
    // 4294967297 is 2^32 + 1, so plain narrowing would give 1 and log in with Apple; the row
    // expects a refusal. 1.0 counts as 1, while 0.5 and NaN do not count. Index 2 is readable but
    // has no type, so it is reported as itself. An info that is no map, or has a number as key at
    // an inner level, reaches the core as an empty map and the login still goes ahead.
    const std::vector<Case> cases = {
        {"login: keys of info in the trace, values to the core only",
         "Users.auth.login",
         secretInfo,
         ReplyKind::Nil,
         {},
         {R"(login(Facebook, {"p":"email","accessToken":"s3cret"}))"},
         {},
         trace("Facebook", R"(["p", "accessToken"])")},
        {"login without info: an empty map",
         "Users.auth.login",
         authType(1),
         ReplyKind::Nil,
         {},
         {"login(Apple, {})"},
         {},
         trace("Apple", "[]")},
        {"login with info not a map",
         "Users.auth.login",
         EncodableMap{{"authType", 0}, {"info", EncodableList{"p"}}},
         ReplyKind::Nil,
         {},
         {"login(Facebook, {})"},
         {},
         trace("Facebook", "[]")},
        {"login with an inner map keyed by a number",
         "Users.auth.login",
         EncodableMap{{"authType", 0}, {"info", EncodableMap{{"a", EncodableMap{{1, "x"}}}}}},
         ReplyKind::Nil,
         {},
         {"login(Facebook, {})"},
         {},
         trace("Facebook", "[]")},
        {"login: numbers, Booleans and nesting kept apart",
         "Users.auth.login",
         mixedInfo,
         ReplyKind::Nil,
         {},
         {R"(login(Apple, {"n":5,"d":2.5,"b":true,"nested":{"list":[1,"x",null]}}))"},
         {},
         trace("Apple", R"(["n", "d", "b", "nested"])")},
        {"login without arguments",
         "Users.auth.login",
         std::nullopt,
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with an int64 index",
         "Users.auth.login",
         authType(int64_t{1}),
         ReplyKind::Nil,
         {},
         {"login(Apple, {})"},
         {},
         trace("Apple", "[]")},
        {"login with an int64 index beyond 32 bits",
         "Users.auth.login",
         authType(int64_t{4294967297}),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with an integral double",
         "Users.auth.login",
         authType(1.0),
         ReplyKind::Nil,
         {},
         {"login(Apple, {})"},
         {},
         trace("Apple", "[]")},
        {"login with a fractional double",
         "Users.auth.login",
         authType(0.5),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with NaN",
         "Users.auth.login",
         authType(std::numeric_limits<double>::quiet_NaN()),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with a Boolean index",
         "Users.auth.login",
         authType(true),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with a text index",
         "Users.auth.login",
         authType("1"),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"login with a negative index",
         "Users.auth.login",
         authType(-1),
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"arguments a list",
         "Users.auth.login",
         EncodableList{0},
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"arguments keyed by a number",
         "Users.auth.isLoggedIn",
         EncodableMap{{1, 1}},
         ReplyKind::Error,
         invalidIndex("-1"),
         {},
         invalid("-1"),
         ""},
        {"isLoggedIn Apple",
         "Users.auth.isLoggedIn",
         authType(1),
         ReplyKind::Value,
         true,
         {"isLoggedIn(Apple)"},
         {},
         ""},
        {"isLoggedIn Facebook",
         "Users.auth.isLoggedIn",
         authType(0),
         ReplyKind::Value,
         false,
         {"isLoggedIn(Facebook)"},
         {},
         ""},
        {"isLoggedIn with doubled dots",
         "Users..auth..isLoggedIn",
         authType(1),
         ReplyKind::Value,
         true,
         {"isLoggedIn(Apple)"},
         {},
         ""},
        {"getRefreshToken",
         "Users.auth.getRefreshToken",
         authType(0),
         ReplyKind::Nil,
         {},
         {"getRefreshToken(Facebook)"},
         {},
         ""},
        {"logout", "Users.auth.logout", authType(1), ReplyKind::Nil, {}, {"logout(Apple)"}, {}, ""},
        {"logout with index 2",
         "Users.auth.logout",
         authType(2),
         ReplyKind::Error,
         invalidIndex("2"),
         {},
         invalid("2"),
         ""},
        {"pieces after the command are ignored",
         "Users.auth.logout.now",
         authType(0),
         ReplyKind::Nil,
         {},
         {"logout(Facebook)"},
         {},
         ""},
        {"unknown command",
         "Users.auth.signIn",
         authType(0),
         ReplyKind::NotImplemented,
         {},
         {},
         {kInvalidMethod + "Users.auth.signIn"},
         ""},
        {"commands are case-sensitive",
         "Users.auth.Login",
         authType(0),
         ReplyKind::NotImplemented,
         {},
         {},
         {kInvalidMethod + "Users.auth.Login"},
         ""},
        {"no command",
         "Users.auth",
         authType(0),
         ReplyKind::None,
         {},
         {},
         {kInvalidMethod + "Users.auth"},
         ""},
        {"another second piece",
         "Users.profile.login",
         authType(0),
         ReplyKind::None,
         {},
         {},
         {"[Vorn>vorn.UsersRouter] => Vorn UsersRouter.handleRoute called with invalid method : "
          "Users.profile.login"},
         ""},
        {"the users piece alone",
         "Users.",
         {},
         ReplyKind::None,
         {},
         {},
         {"[Vorn>vorn.UsersRouter] => Vorn UsersRouter.handleRoute called with invalid method : Users."},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared here, while the core calls are emptied by take() below. A case that
        // left either filled would fail the next one.
        log.clear();
        // The capture spans the call alone and ends before the first assertion. Googletest allows
        // one standard-output capture at a time, so an ASSERT that returned with it open would
        // break the next capture.
        testing::internal::CaptureStdout();
        auto reply = call(c.method, c.args ? &*c.args : nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Fatal on a mismatch, because the reads below fit only a reply of the expected kind.
        ASSERT_EQ(reply->kind(), c.kind) << VornPlatform::replyKindName(reply->kind());
        // At most one rather than exactly one, since the None cases have no reply.
        EXPECT_LE(reply->replyCount(), 1);
        if (c.kind == ReplyKind::Value) {
            EXPECT_EQ(reply->value(), c.value);
        }
        if (c.kind == ReplyKind::Error) {
            EXPECT_EQ(reply->errorCode(), "INVALID_AUTH_TYPE");
            // std::get throws when the case's value is not a text, so an Error row has to give its
            // message there.
            EXPECT_EQ(reply->errorMessage(), std::get<std::string>(c.value));
            EXPECT_TRUE(reply->errorDetails().IsNull());
        }
        EXPECT_EQ(seam.calls->take(), c.calls);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(printed, c.stdoutText);
    }
}

TEST_F(SignInRoutesTest, TheFacadeIsMadeOnceByTheFirstCallThatReachesTheCore) {
    // 7 can be read as an integer but names no sign-in type, so it is refused by range and not by
    // form.
    const EncodableValue seven = authType(7);
    // Five refusals in a row: no arguments, an index out of range, an unknown command, no command,
    // and a hand-off with a bad index. The maker must not run for any of them, which is why the
    // count is still 0 afterwards.
    call("Users.auth.login");
    call("Users.auth.logout", &seven);
    call("Users.auth.signIn");
    call("Users.auth");
    authRouter->handleFirebaseValidation(3, VornCore::DataMap::object());
    EXPECT_EQ(seam.facadesMade.load(), 0);
    EXPECT_TRUE(seam.createdProviders().empty());

    const EncodableValue apple = authType(1);
    // Three valid calls by two ways in, the channel and the direct hand-off. The first makes the
    // facade and the other two must find it.
    call("Users.auth.isLoggedIn", &apple);
    call("Users.auth.logout", &apple);
    authRouter->handleFirebaseValidation(1, VornCore::DataMap::object());
    EXPECT_EQ(seam.facadesMade.load(), 1);

    // Its callback map holds the router's own two sinks, each under its kind.
    const auto created = seam.createdProviders();
    // Fatal, because the elements are read by position below: Facebook first, then Apple, the
    // order of their indices 0 and 1.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].type, VornCore::AuthType::Facebook);
    ASSERT_TRUE(created[0].callback && created[0].callback->asFacebook());
    // Compares the pointers and not just the kinds, so a fresh sink of the right type would not
    // pass.
    EXPECT_EQ(created[0].callback->asFacebook()->callback, authRouter->myFacebookCallback());
    EXPECT_EQ(created[1].type, VornCore::AuthType::Apple);
    ASSERT_TRUE(created[1].callback && created[1].callback->asApple());
    EXPECT_EQ(created[1].callback->asApple()->callback, authRouter->myAppleCallback());
}

// The app's hand-off may come from its own thread while Dart sends its first sign-in command:
// one facade, and no call lost.
TEST_F(SignInRoutesTest, HandOffsFromOtherThreadsAndDartCommandsShareOneFacade) {
    // Stretches the making of the facade to 20 ms, so that other callers arrive while it is still
    // under way. Without the delay a race could go unnoticed.
    seam.makerDelay = std::chrono::milliseconds(20);
    constexpr int kThreads = 6;
    // Holds the threads back until they have all been created, so that their hand-offs start close
    // together.
    std::atomic<bool> go{false};
    std::vector<std::thread> app;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds as the threads are joined before those locals go out of scope.
        app.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            authRouter->handleFirebaseValidation(1, VornCore::DataMap{{"n", i}});
        });
    }
    go.store(true);
    const EncodableValue facebook = authType(0);
    // Keeps the trace lines of the logins out of the test output; the text is thrown away.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) call("Users.auth.login", &facebook);
    testing::internal::GetCapturedStdout();
    // The records are read only after the join, when no hand-off is still running.
    for (auto& t : app) t.join();

    EXPECT_EQ(seam.facadesMade.load(), 1);
    // One provider per type. A second facade would have brought the number to four.
    EXPECT_EQ(seam.createdProviders().size(), 2u);
    const auto calls = seam.calls->take();
    // The order between threads is open, so the calls are counted instead of compared as a list.
    // The "n" of each hand-off tells them apart.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "login(Facebook, {})"), 3);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(std::count(calls.begin(), calls.end(),
                             R"(handleFirebaseValidation(Apple, {"n":)" + std::to_string(i) + "})"),
                  1);
    // 3 logins and 6 hand-offs make 9, which rules out a call recorded beyond those counted above.
    EXPECT_EQ(calls.size(), 3u + kThreads);
}

TEST_F(SignInRoutesTest, FirebaseHandOffMapsTheIndexAndPassesTheMapUnchanged) {
    struct Case {
        // 64 bits wide, so that 4294967297 gets to the router uncut.
        int64_t loginType;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    };
    // Holds texts and a number, with one key, "extra", beside the sign-in ones. The expected call
    // is built from this map's own dump, so a dropped key or a changed type would show.
    const VornCore::DataMap outcome{{"success", "true"}, {"idToken", "tok"}, {"rawNonce", "n"}, {"extra", 1}};
    const std::string passed = outcome.dump();
    // A refused hand-off writes two lines, the index message and then its own. Both name the
    // number as given: 4294967297 is printed in full here, where the login command reports -1.
    const auto refused = [](const std::string& index) {
        // The std::string around the literal is needed: two C strings cannot be added.
        return std::vector<std::string>{kAuthLine + invalidIndex(index),
                                        kAuthLine + std::string("Invalid loginType index: ") + index};
    };
    const std::vector<Case> cases = {
        {5, {}, refused("5")},
        {-1, {}, refused("-1")},
        {4294967297, {}, refused("4294967297")},
        {1, {"handleFirebaseValidation(Apple, " + passed + ")"}, {}},
        {0, {"handleFirebaseValidation(Facebook, " + passed + ")"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loginType);
        log.clear();
        authRouter->handleFirebaseValidation(c.loginType, outcome);
        EXPECT_EQ(seam.calls->take(), c.calls);
        EXPECT_EQ(log.lines(), c.lines);
    }
}
