#include <gtest/gtest.h>

#include "AuthConstants.h"
#include "FacebookAuthUtils.h"
#include "SignInFixture.h"
#include "VornLogger.h"
#include "clock/Clock.h"
#include "core/providers/HostAppleProvider.h"
#include "core/providers/HostCryptoProvider.h"
#include "core/providers/HostFacebookProvider.h"
#include "core/providers/HostUserCentricsProvider.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/Base64.h"
#include "userdefaults/UserDefaults.h"

using namespace VornCore;
using PlovaCode::VornProviderIntegration;

namespace {

class ProviderRegistrationTest : public VornTest::SignInFixture {};

}  // namespace

// Each registered function value, called through the registry the way the core calls it.
TEST_F(ProviderRegistrationTest, InitializeRegistersEverySlotAndEachValueWorks) {
    plugin();  // the auth providers the results go to
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // SetUp has already called initialize(), so this registers on top of the first
        // registration. If handlers piled up, one login would open two dialogs and the counts of 1
        // below would fail.
        if (round == 1) VornProviderIntegration::initialize();  // again: the same behaviour
        auto& registry = ProviderRegistry::shared();
        EXPECT_EQ(PlovaCodeBridge::shared().getRegistrationStatus(),
                  "Crypto: true, UserCentrics: true, Facebook: true, Apple: true");
        // The registry hands out a general interface; the casts in this test prove that the
        // host-backed class fills the slot and not some other implementation.
        EXPECT_NE(dynamic_cast<HostUserCentricsProvider*>(registry.getUserCentricsProvider().get()), nullptr);

        const auto crypto = registry.getCryptoProvider();
        ASSERT_NE(dynamic_cast<HostCryptoProvider*>(crypto.get()), nullptr);
        // These are 32 and 16 raw bytes, passed as Base64 text. The number given to the crypto
        // calls varies on purpose: 1 and 7 yield the same cipher text and 2 still decrypts it, so
        // it has no influence on the result.
        const std::string key = Base64::encode(std::string(32, 'k')),
                          iv = Base64::encode(std::string(16, 'i'));
        const std::string cipher = crypto->getEncryptedMessage("hello", 1, key, iv);
        EXPECT_EQ(cipher, crypto->getEncryptedMessage("hello", 7, key, iv));
        EXPECT_EQ(crypto->getDecryptedMessage(cipher, 2, key, iv), "hello");
        EXPECT_EQ(crypto->convertMapToJson({{"a", 1}}), R"({"a":1})");
        EXPECT_EQ(crypto->getFormattedMessage("m", 3, "k"), crypto->getFormattedMessage("m", 4, "k"));

        const auto facebookProvider = registry.getFacebookProvider();
        ASSERT_NE(dynamic_cast<HostFacebookProvider*>(facebookProvider.get()), nullptr);
        EXPECT_FALSE(facebookProvider->isLoggedIn());
        facebookProvider->login("email");
        EXPECT_TRUE(facebookProvider->isLoggedIn());
        facebookProvider->logout();
        EXPECT_FALSE(facebookProvider->isLoggedIn());
        EXPECT_EQ(facebookStandIn().logIns().size(), 1u);
        EXPECT_EQ(facebookStandIn().logOuts(), 1);
        EXPECT_EQ(facebook->jsonOf("postSignOutCallback").size(), static_cast<size_t>(round + 1));

        const auto appleProvider = registry.getAppleProvider();
        ASSERT_NE(dynamic_cast<HostAppleProvider*>(appleProvider.get()), nullptr);
        appleProvider->login("any text at all");
        EXPECT_EQ(appleStandIn().performed().size(), 1u);
        EXPECT_EQ(bridge->firebaseCalls().size(), static_cast<size_t>(round + 1));
        // Set to true first, so that the false read below can come from nothing but this logout.
        VornPlatform::UserDefaults::standard().setBool("apple_user_signed_in", true);
        appleProvider->logout();
        EXPECT_EQ(VornPlatform::UserDefaults::standard().boolForKey("apple_user_signed_in"), false);

        facebookStandIn().reset();
        appleStandIn().reset();
    }
}

TEST(VornLogger, WritesNothing) {
    VornTest::LogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    using L = PlovaCode::VornLogger;
    // The braced list deduces a single pointer type, so the six functions must keep the same
    // signature. The second call passes an empty std::any and negative positions, which have to be
    // accepted as quietly as a real message.
    for (auto* op : {&L::error, &L::info, &L::debug, &L::verbose, &L::warn, &L::severe}) {
        op(std::any(std::string("message")), "Module.cpp", 12, 3, "f()");
        op(std::any(), "", -1, -1, "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST(AuthConstants, Values) {
    using C = PlovaCode::AuthConstants;
    // The texts are spelled out here so that a changed constant fails the test. Note that
    // GRANTED_PERMISSIONS is "permissions", which differs from the grantedPermissions key in the
    // login result.
    const std::pair<std::string, std::string> texts[] = {
        {C::TYPE, "type"},
        {C::TYPE_LOGIN, "login"},
        {C::TYPE_LOGOUT, "logout"},
        {C::SUCCESS, "success"},
        {C::GRANTED_PERMISSIONS, "permissions"},
        {C::APPLE_TYPE, "apple"},
        {C::APPLE_TYPE_LOGIN, "apple_login"},
        {C::APPLE_TYPE_LOGOUT, "apple_logout"},
        {C::FBAPI::graphPathMe, "/me"},
        {C::FBAPI::methodGet, "GET"},
        {C::FBAPI::methodPost, "POST"},
        {C::UserFields::id, "id"},
        {C::UserFields::name, "name"},
        {C::UserFields::email, "email"},
        {C::UserFields::gender, "gender"},
        {C::UserFields::tokenForBusiness, "token_for_business"},
        {C::UserFields::allUserFields, "id,name,email,gender,token_for_business"},
        {C::Permissions::publishActions, "publish_actions"},
        {C::Permissions::publicProfile, "public_profile"},
        {C::Permissions::userFriends, "user_friends"},
        {C::Permissions::userPhotos, "user_photos"},
    };
    for (const auto& [value, expected] : texts) EXPECT_EQ(value, expected);
    EXPECT_EQ(C::FBAPI::userInfoApiId, 8);
}

TEST(FacebookAuthUtils, TimeAndPublishPermissions) {
    // The 999 ms are cut off and not rounded up: 1'700'000'000'999 ms becomes 1'700'000'000 s. The
    // override is process-wide, so it is cleared right after use, before it can affect other
    // tests.
    VornPlatform::Clock::setOverrideMs(1'700'000'000'999);
    EXPECT_EQ(PlovaCode::FacebookAuthUtils::getCurrentTimeStampSeconds(), 1'700'000'000);
    VornPlatform::Clock::setOverrideMs(std::nullopt);
    using U = PlovaCode::FacebookAuthUtils;
    EXPECT_TRUE(U::hasPublishPermissions({"email", "manage_pages"}));
    EXPECT_TRUE(U::hasPublishPermissions({"publish_actions"}));
    EXPECT_TRUE(U::hasPublishPermissions({"publish_pages"}));
    // Whole names are compared, so "publish" alone does not count as a publish permission. One
    // matching name is enough, even among others, and an empty set has none.
    EXPECT_FALSE(U::hasPublishPermissions({"email", "public_profile", "publish"}));
    EXPECT_FALSE(U::hasPublishPermissions({}));
}
