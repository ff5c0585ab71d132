#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingSignInSinks.h"
#include "SdkTest.h"
#include "VornProviderIntegration.h"
#include "applesignin/AppleSignInStandIn.h"
#include "client/AuthManagerPlugin.h"
#include "core/user/auth/DefaultAuthProviderFactory.h"
#include "facebook/FacebookStandIn.h"
#include "security/SecureRandom.h"
#include "ui/Application.h"

namespace VornTest {

// The SDK as the app starts it for sign-in: the core in staging, the provider layer registered,
// the game's sign-in facade with a recording sink per kind, one window on screen, and the vendor
// stand-ins answering at once. Everything is put back at the end, after the stand-ins' workers
// went idle.
class SignInFixture : public SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        resetPlatform();
        startCore();
        PlovaCode::VornProviderIntegration::initialize();
        VornPlatform::Application::shared().connectSingleWindow();
    }
    void TearDown() override {
        resetPlatform();
        SdkTest::TearDown();
    }

    // The game's facade; made on first use, so a test can run without one.
    VornCore::AuthManagerPlugin& plugin() {
        if (!plugin_)
            plugin_ = std::make_unique<VornCore::AuthManagerPlugin>(
                VornCore::AuthManager::CallbackMap{
                    {VornCore::AuthType::Facebook, VornCore::AuthCallbacks::Facebook{facebook}},
                    {VornCore::AuthType::Apple, VornCore::AuthCallbacks::Apple{apple}}},
                std::make_shared<VornCore::DefaultAuthProviderFactory>());
        return *plugin_;
    }

    static VornPlatform::AppleSignInStandIn& appleStandIn() {
        return VornPlatform::AppleSignInStandIn::shared();
    }
    static VornPlatform::FacebookStandIn& facebookStandIn() {
        return VornPlatform::FacebookStandIn::shared();
    }

    std::shared_ptr<RecordingAppleCallbacks> apple = std::make_shared<RecordingAppleCallbacks>();
    std::shared_ptr<RecordingFacebookCallbacks> facebook = std::make_shared<RecordingFacebookCallbacks>();

  private:
    static void resetPlatform() {
        VornPlatform::AppleSignInStandIn::shared().reset();
        VornPlatform::FacebookStandIn::shared().reset();
        VornPlatform::SecureRandom::setSource({});
        VornPlatform::Application::shared().setConnectedScenes({});
    }

    std::unique_ptr<VornCore::AuthManagerPlugin> plugin_;
};

}  // namespace VornTest
