/*
 * Checks how the plug-in builds one provider for each kind in its callback map, puts it in the
 * shared registry and passes calls on to it. Most behaviour is seen from outside, through the
 * registry, the bridge's exception reports and the log. Stub providers and factories supply the
 * failures, which have to end as a log line, a report and a neutral answer. Each fixture test
 * makes its own plug-in after SetUp has started the core, since the map and the factory are what
 * varies.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingSignInSinks.h"
#include "SdkTest.h"
#include "client/AuthManagerPlugin.h"
#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AppleAuthProvider.h"
#include "core/user/auth/DefaultAuthProviderFactory.h"
#include "core/user/auth/FacebookAuthProvider.h"

using namespace VornCore;
using VornTest::RecordingAppleCallbacks;
using VornTest::RecordingFacebookCallbacks;

namespace {

// A provider whose every operation fails with `failure`; counts the calls that reached it.
class FailingProvider : public AuthProvider {
  public:
    explicit FailingProvider(std::exception_ptr failure) : failure_(std::move(failure)) {}
    // This one counts the call but returns normally, so calling all five operations gives five
    // calls and four failures.
    void getRefreshToken() override { ++calls; }
    void handleFirebaseValidation(const DataMap&) override { fail(); }
    bool isLoggedIn() override {
        fail();
        // Not reached, since fail() throws; it only satisfies the return type.
        return true;
    }
    void login(const std::optional<DataMap>&) override { fail(); }
    void logout() override { fail(); }
    int calls = 0;

  private:
    void fail() {
        // Counted before the throw, so calls includes the ones that failed.
        ++calls;
        std::rethrow_exception(failure_);
    }
    // An exception_ptr can hold a thrown value of any type, even an int, and can be rethrown for
    // each call.
    std::exception_ptr failure_;
};

class FixedFactory : public AuthProviderFactory {
  public:
    explicit FixedFactory(std::shared_ptr<AuthProvider> provider) : provider_(std::move(provider)) {}
    // The kind and the callbacks are ignored: whatever is asked for, the caller gets the one
    // provider the test holds and can inspect.
    std::shared_ptr<AuthProvider> create(AuthType, const std::optional<AuthCallbacks>&) override {
        ++created;
        return provider_;
    }
    int created = 0;

  private:
    std::shared_ptr<AuthProvider> provider_;
};

class AuthManagerTest : public VornTest::SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        startCore();
    }
    std::shared_ptr<RecordingAppleCallbacks> apple = std::make_shared<RecordingAppleCallbacks>();
    std::shared_ptr<RecordingFacebookCallbacks> facebook = std::make_shared<RecordingFacebookCallbacks>();
};

}  // namespace

// The ordinals and the order of entries() belong together: Facebook is 0 and comes first, Apple is
// 1 and second. A new kind changes the expected size as well.
TEST(AuthType, OrdinalsNamesAndEntries) {
    EXPECT_EQ(AuthType::facebook().ordinal(), 0);
    EXPECT_EQ(AuthType::apple().ordinal(), 1);
    EXPECT_EQ(AuthType(AuthType::Facebook).name(), "Facebook");
    EXPECT_EQ(AuthType(AuthType::Apple).toString(), "Apple");
    const auto entries = AuthType::entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], AuthType::Facebook);
    EXPECT_EQ(entries[1], AuthType::Apple);
    EXPECT_EQ(AuthType::values(), entries);
}

// Two callbacks are equal when they have the same kind and the same sink object; another sink of
// the same class is not enough.
TEST(AuthCallbacks, EqualityHashAndTextForm) {
    auto fb = std::make_shared<RecordingFacebookCallbacks>();
    auto ap = std::make_shared<RecordingAppleCallbacks>();
    const AuthCallbacks a = AuthCallbacks::Facebook{fb}, b = AuthCallbacks::Facebook{fb};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == AuthCallbacks(AuthCallbacks::Facebook{std::make_shared<RecordingFacebookCallbacks>()}));
    // Same kind matters: a null sink of either kind is not the other kind's null sink.
    EXPECT_FALSE(AuthCallbacks(AuthCallbacks::Facebook{}) == AuthCallbacks(AuthCallbacks::Apple{}));
    // The address differs from run to run, so only the start of the text is compared.
    EXPECT_TRUE(a.toString().starts_with("Facebook(callback=0x"));
    EXPECT_TRUE(AuthCallbacks(AuthCallbacks::Apple{ap}).toString().starts_with("Apple(callback=0x"));
    EXPECT_EQ(AuthCallbacks(AuthCallbacks::Apple{}).toString(), "Apple(callback=null)");
}

TEST_F(AuthManagerTest, MakesAndRegistersOneProviderPerKindInTheMap) {
    AuthManagerPlugin plugin({{AuthType::Apple, AuthCallbacks::Apple{apple}}},
                             std::make_shared<DefaultAuthProviderFactory>());
    EXPECT_EQ(plugin.authManager().provider(AuthType::Facebook), nullptr);
    const auto appleProvider = plugin.authManager().provider(AuthType::Apple);
    ASSERT_NE(std::dynamic_pointer_cast<AppleAuthProvider>(appleProvider), nullptr);
    // The registry holds the very object the plug-in uses, not a second one.
    EXPECT_EQ(ProviderRegistry::shared().getAppleAuthProvider(), appleProvider);
    EXPECT_EQ(ProviderRegistry::shared().getFacebookAuthProvider(), nullptr);

    // The kind without a provider: silent.
    log.clear();
    EXPECT_FALSE(plugin.isLoggedIn(AuthType::Facebook));
    plugin.login(AuthType::Facebook, DataMap{{"p", "email"}});
    plugin.logout(AuthType::Facebook);
    plugin.getRefreshToken(AuthType::Facebook);
    plugin.handleFirebaseValidation(AuthType::Facebook, DataMap::object());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(bridge->exceptions().empty());
}

// The map's key decides which provider is made, and the sink has to fit it. Here an Apple key
// comes with a Facebook sink: the provider is still built, initialised and registered, but has no
// one to call.
TEST_F(AuthManagerTest, ASinkOfTheOtherKindGivesAProviderWithoutSink) {
    AuthManagerPlugin plugin({{AuthType::Apple, AuthCallbacks::Facebook{facebook}}},
                             std::make_shared<DefaultAuthProviderFactory>());
    const auto provider =
        std::dynamic_pointer_cast<AppleAuthProvider>(plugin.authManager().provider(AuthType::Apple));
    ASSERT_NE(provider, nullptr);
    EXPECT_TRUE(provider->initialized());
    EXPECT_EQ(ProviderRegistry::shared().getAppleAuthProvider(), provider);
    // A failed host result goes to the sink without waiting for a Firebase outcome, so it is the
    // shortest way to show that a missing sink does no harm.
    provider->processAppleUserData("login", AppleUserData("apple_login", -1));  // a failure result
    EXPECT_EQ(facebook->size(), 0u);  // dropped: nobody to receive it
}

// Building a plug-in overwrites both registry slots, so the order of construction decides who is
// found there. The first plug-in keeps its own providers, and the last check shows that they are
// separate objects.
TEST_F(AuthManagerTest, TheLatestFacadeOwnsTheRegistrySlots) {
    AuthManagerPlugin first({{AuthType::Facebook, AuthCallbacks::Facebook{facebook}},
                             {AuthType::Apple, AuthCallbacks::Apple{apple}}},
                            std::make_shared<DefaultAuthProviderFactory>());
    AuthManagerPlugin second({{AuthType::Facebook, AuthCallbacks::Facebook{facebook}},
                              {AuthType::Apple, AuthCallbacks::Apple{apple}}},
                             std::make_shared<DefaultAuthProviderFactory>());
    EXPECT_EQ(ProviderRegistry::shared().getAppleAuthProvider(),
              second.authManager().provider(AuthType::Apple));
    EXPECT_EQ(ProviderRegistry::shared().getFacebookAuthProvider(),
              second.authManager().provider(AuthType::Facebook));
    EXPECT_NE(first.authManager().provider(AuthType::Apple), second.authManager().provider(AuthType::Apple));
}

TEST_F(AuthManagerTest, AFailingProviderIsLoggedReportedAndAnswersNeutrally) {
    struct Case {
        std::exception_ptr failure;
        std::string message;
    };
    // An exception with an empty message and a thrown value that is no std::exception both appear
    // as "null" in the log; otherwise the exception's own text is used.
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("")), "null"},
        {std::make_exception_ptr(std::runtime_error("sheet gone")), "sheet gone"},
        {std::make_exception_ptr(42), "null"},
    };
    for (const auto& c : cases) {
        log.clear();
        // A new provider for each case starts its call count at 0.
        auto provider = std::make_shared<FailingProvider>(c.failure);
        AuthManagerPlugin plugin({{AuthType::Apple, AuthCallbacks::Apple{apple}}},
                                 std::make_shared<FixedFactory>(provider));
        // The bridge keeps its reports from one case to the next, so the check below uses the
        // difference: 4 more after each case, 12 after all three.
        const size_t reportsBefore = bridge->exceptions().size();

        EXPECT_FALSE(plugin.isLoggedIn(AuthType::Apple));
        plugin.login(AuthType::Apple, std::nullopt);
        plugin.logout(AuthType::Apple);
        plugin.handleFirebaseValidation(AuthType::Apple, DataMap::object());
        plugin.getRefreshToken(AuthType::Apple);

        const std::string tag = "[Vorn>vorn.userAuth.authManager] => ";
        // The exact list also proves that getRefreshToken, the fifth call, logged nothing. The two
        // spaces after "loginType :-" are part of the expected text.
        EXPECT_EQ(
            log.lines(),
            (std::vector<std::string>{
                tag +
                    "isLoggedIn :- ERROR: Exception checking authentication status with loginType :-  Apple "
                    "Exception :- " +
                    c.message,
                tag +
                    "login :- ERROR: Exception during authentication with loginType :-  Apple Exception :- " +
                    c.message,
                tag + "logout :- ERROR: Exception during logout with loginType :-  Apple Exception :- " +
                    c.message,
                tag +
                    "handleFirebaseValidation :- ERROR: Exception handling Firebase validation with "
                    "loginType :-  Apple Exception :- " +
                    c.message}));
        EXPECT_EQ(bridge->exceptions().size(), reportsBefore + 4);  // once per failure
        EXPECT_EQ(provider->calls, 5);
    }
}

// One kind's failure must not cost the other its provider. The factory throws for Facebook only
// and leaves Apple to the default one, and the plug-in's constructor reports the exception and
// goes on.
TEST_F(AuthManagerTest, AFactoryThatFailsLeavesThatKindWithoutProvider) {
    class ThrowingFactory : public AuthProviderFactory {
      public:
        std::shared_ptr<AuthProvider> create(AuthType type, const std::optional<AuthCallbacks>& cb) override {
            if (type == AuthType::Facebook) throw std::runtime_error("no Facebook today");
            return DefaultAuthProviderFactory().create(type, cb);
        }
    };
    AuthManagerPlugin plugin({{AuthType::Facebook, AuthCallbacks::Facebook{facebook}},
                              {AuthType::Apple, AuthCallbacks::Apple{apple}}},
                             std::make_shared<ThrowingFactory>());
    EXPECT_EQ(plugin.authManager().provider(AuthType::Facebook), nullptr);
    EXPECT_NE(plugin.authManager().provider(AuthType::Apple), nullptr);
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>{"std::runtime_error: no Facebook today"});

    // Without a factory the kind simply has no provider, and calls for it get the same neutral
    // answer as for a kind that is not in the map.
    AuthManagerPlugin none({{AuthType::Apple, AuthCallbacks::Apple{apple}}}, nullptr);
    EXPECT_EQ(none.authManager().provider(AuthType::Apple), nullptr);
    EXPECT_FALSE(none.isLoggedIn(AuthType::Apple));
}

// The answer does not depend on any provider, so an empty map is enough. The call returns no value
// and leaves a log line saying so.
TEST_F(AuthManagerTest, GetCallbackManagerAnswersNone) {
    AuthManagerPlugin plugin({}, std::make_shared<DefaultAuthProviderFactory>());
    EXPECT_FALSE(plugin.getCallbackManager().has_value());
    EXPECT_TRUE(
        log.contains("[Vorn>vorn.UserAuth.facebook.callbackProvider] => getCallbackManager called on iOS - "
                     "returning null (not applicable)"));
}
