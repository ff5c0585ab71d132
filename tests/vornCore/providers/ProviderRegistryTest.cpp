/*
 * Checks the shared registry that holds the crypto, consent and sign-in providers along with two
 * separate slots for auth objects. A provider slot falls back to a built-in default, so its getter
 * has something to return even after a null registration, while an auth slot is null until filled.
 * Whether a provider counts as registered depends on the class of the object held, not on a
 * register call having been made. The registry is one process-wide object, so the checks that
 * expect empty slots need to start from an unused registry. The last test replaces a provider
 * while other threads read it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LogCapture.h"
#include "core/providers/DefaultAppleProvider.h"
#include "core/providers/DefaultCryptoProvider.h"
#include "core/providers/DefaultFacebookProvider.h"
#include "core/providers/DefaultUserCentricsProvider.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/logger/LoggerConstants.h"

using namespace VornCore;

namespace {

// Puts its tag before the message, so the output tells which instance answered. Its other
// operations are inherited from the fallback, and being a subclass it counts as a host provider.
class TaggedCrypto : public DefaultCryptoProvider {
  public:
    explicit TaggedCrypto(std::string tag) : tag_(std::move(tag)) {}
    std::string getEncryptedMessage(const std::string& msg, int32_t, const std::string&,
                                    const std::string&) override {
        return tag_ + msg;
    }

  private:
    std::string tag_;
};

// These add no behaviour to the fallbacks. They differ in class alone, which is what the
// registration check looks at.
struct SubUserCentrics : DefaultUserCentricsProvider {};
struct SubFacebook : DefaultFacebookProvider {};
struct SubApple : DefaultAppleProvider {};
// Carries no data, since the auth slot tests compare object identity and null.
struct AuthObject : IAuthProviderInstance {};

using Status = std::vector<std::pair<std::string, bool>>;

}  // namespace

TEST(ProviderRegistry, StartsWithFallbacksAndNoAuthProviders) {
    auto& registry = ProviderRegistry::shared();
    // Both accessors must lead to the same object, or a provider registered through one would be
    // unseen through the other.
    EXPECT_EQ(&registry, &ProviderRegistry::providerRegistry());
    EXPECT_FALSE(registry.hasCryptoProvider());
    EXPECT_FALSE(registry.hasUserCentricsProvider());
    EXPECT_FALSE(registry.hasFacebookProvider());
    EXPECT_FALSE(registry.hasAppleProvider());
    // The status is an ordered list of pairs, so this comparison fixes the positions too. The auth
    // slot test below relies on them when it reads index 4 and the last entry.
    EXPECT_EQ(registry.getRegistrationStatus(), (Status{{"cryptoProvider", false},
                                                        {"userCentricsProvider", false},
                                                        {"facebookProvider", false},
                                                        {"appleProvider", false},
                                                        {"appleAuthProvider", false},
                                                        {"facebookAuthProvider", false}}));
    EXPECT_EQ(registry.getCryptoProvider()->getEncryptedMessage("hello", 0, "k", "i"),
              "FALLBACK_ENCRYPTED_hello");
    EXPECT_FALSE(registry.getFacebookProvider()->isLoggedIn());
    EXPECT_EQ(registry.getAppleAuthProvider(), nullptr);
    EXPECT_EQ(registry.getFacebookAuthProvider(), nullptr);
    // The bridge's summary covers the four provider slots and leaves out the two auth slots.
    EXPECT_EQ(PlovaCodeBridge::shared().getRegistrationStatus(),
              "Crypto: false, UserCentrics: false, Facebook: false, Apple: false");
}

TEST(ProviderRegistry, TheLastRegistrationWinsAndEachIsLogged) {
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    auto& registry = ProviderRegistry::shared();
    registry.registerCryptoProvider(std::make_shared<TaggedCrypto>("first:"));
    // Held across the second registration on purpose: the shared pointer keeps the first provider
    // alive once the registry has let go of it.
    const auto held = registry.getCryptoProvider();
    registry.registerCryptoProvider(std::make_shared<TaggedCrypto>("second:"));

    EXPECT_EQ(registry.getCryptoProvider()->getEncryptedMessage("m", 0, "", ""), "second:m");
    EXPECT_EQ(held->getEncryptedMessage("m", 0, "", ""), "first:m");  // a replaced provider stays usable
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Vorn>vorn.providers.providerRegistry] => Registering crypto provider",
                               "[Vorn>vorn.providers.providerRegistry] => Registering crypto provider"}));
}

TEST(ProviderRegistry, OnlyAClassOtherThanTheFallbackCountsAsRegistered) {
    auto& registry = ProviderRegistry::shared();
    // Registering a plain fallback object leaves the status at false, just as if nothing had been
    // registered.
    registry.registerCryptoProvider(std::make_shared<DefaultCryptoProvider>());
    registry.registerUserCentricsProvider(std::make_shared<DefaultUserCentricsProvider>());
    registry.registerFacebookProvider(std::make_shared<DefaultFacebookProvider>());
    registry.registerAppleProvider(std::make_shared<DefaultAppleProvider>());
    EXPECT_EQ(PlovaCodeBridge::shared().getRegistrationStatus(),
              "Crypto: false, UserCentrics: false, Facebook: false, Apple: false");

    // Subclasses of the fallbacks are the host's own providers.
    registry.registerCryptoProvider(std::make_shared<TaggedCrypto>(""));
    // A test that asked whether the object is some kind of fallback would say yes for these
    // subclasses and report false. The class has to match exactly.
    registry.registerUserCentricsProvider(std::make_shared<SubUserCentrics>());
    registry.registerFacebookProvider(std::make_shared<SubFacebook>());
    registry.registerAppleProvider(std::make_shared<SubApple>());
    EXPECT_EQ(PlovaCodeBridge::shared().getRegistrationStatus(),
              "Crypto: true, UserCentrics: true, Facebook: true, Apple: true");
}

TEST(ProviderRegistry, ANullProviderPutsTheFallbackBack) {
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    auto& registry = ProviderRegistry::shared();
    registry.registerCryptoProvider(std::make_shared<TaggedCrypto>("own:"));
    // The slot holds a host provider at this point, so this shows that null replaces it and is not
    // simply ignored.
    registry.registerCryptoProvider(nullptr);
    registry.registerUserCentricsProvider(nullptr);
    registry.registerFacebookProvider(nullptr);
    registry.registerAppleProvider(nullptr);

    // These are asserts and not expectations because the next line dereferences the pointer.
    ASSERT_NE(registry.getCryptoProvider(), nullptr);
    EXPECT_EQ(registry.getCryptoProvider()->getEncryptedMessage("m", 0, "", ""), "FALLBACK_ENCRYPTED_m");
    ASSERT_NE(registry.getUserCentricsProvider(), nullptr);
    ASSERT_NE(registry.getFacebookProvider(), nullptr);
    ASSERT_NE(registry.getAppleProvider(), nullptr);
    EXPECT_FALSE(registry.hasCryptoProvider());
    // One line for the tagged provider and four for the null registrations, which are logged like
    // any other.
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST(ProviderRegistry, AuthSlotsHandBackTheVeryObjectRegistered) {
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    auto& registry = ProviderRegistry::shared();
    const auto apple = std::make_shared<AuthObject>();
    registry.registerAppleAuthProvider(apple);
    // Comparing shared pointers compares addresses, so an equal copy of the object would not pass.
    EXPECT_EQ(registry.getAppleAuthProvider(), apple);
    EXPECT_EQ(registry.getFacebookAuthProvider(), nullptr);

    const auto facebook = std::make_shared<AuthObject>();
    // The first object is there to be replaced: the getter must return the second one, yet both
    // registrations are logged.
    registry.registerFacebookAuthProvider(std::make_shared<AuthObject>());
    registry.registerFacebookAuthProvider(facebook);
    EXPECT_EQ(registry.getFacebookAuthProvider(), facebook);
    EXPECT_EQ(registry.getRegistrationStatus().back(),
              (std::pair<std::string, bool>{"facebookAuthProvider", true}));
    EXPECT_EQ(registry.getRegistrationStatus()[4], (std::pair<std::string, bool>{"appleAuthProvider", true}));
    EXPECT_FALSE(registry.hasAppleProvider());  // the auth slots are not the provider slots
    // The filter keeps the auth lines, one for Apple and two for Facebook, in the order they were
    // made.
    EXPECT_EQ(log.matching("auth provider instance"),
              (std::vector<std::string>{
                  "[Vorn>vorn.providers.providerRegistry] => Registering Apple auth provider instance",
                  "[Vorn>vorn.providers.providerRegistry] => Registering Facebook auth provider instance",
                  "[Vorn>vorn.providers.providerRegistry] => Registering Facebook auth provider instance"}));
}

TEST(ProviderRegistry, ReadersSeeAWholeProviderWhileItIsReplaced) {
    auto& registry = ProviderRegistry::shared();
    std::atomic<bool> stop{false};
    // Readers count mismatches in an atomic, and the test thread checks the total once they have
    // finished.
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // The returned pointer lives until the end of this statement, so the provider
                // stays valid even if the slot is replaced during the call.
                const std::string out = registry.getCryptoProvider()->getEncryptedMessage("m", 0, "", "");
                // The fallback's text is allowed because a reader may start before the first
                // replacement. After that the tag alternates, with "b:" for i = 0 and "a:" for i =
                // 1.
                if (out != "FALLBACK_ENCRYPTED_m" && out != "a:m" && out != "b:m") ++bad;
                (void)registry.hasCryptoProvider();
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        registry.registerCryptoProvider(std::make_shared<TaggedCrypto>(i % 2 ? "a:" : "b:"));
    // The flag must be set before the joins, as the readers loop until they see it and the joins
    // would otherwise never return.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}
