#pragma once

#include <gtest/gtest.h>

#include "PluginChannel.h"
#include "SdkTest.h"
#include "consent/ConsentSdkControl.h"
#include "core/utils/logger/LoggerConstants.h"

namespace BridgeTest {

// The plug-in registered on a test engine in a fresh sandbox, the consent SDK stand-in reset
// (ready, answering at once) and every log level on. Nothing else is started: consent commands
// are served before the SDK's start-up.
class ConsentChannelFixture : public VornTest::SdkTest, protected VornTest::PluginChannel {
  protected:
    using Control = VornPlatform::ConsentSdkControl;

    void SetUp() override {
        SdkTest::SetUp();
        Control::reset();
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::DEBUGGING);
        registerPlugin();
    }
    void TearDown() override {
        Control::waitIdle();
        SdkTest::TearDown();
    }

    // The six settings entries of the stand-in's default data.
    static constexpr const char* kSettings =
        R"({"controllerId":"controller-1","settingsId":"default-settings","userCountryCode":"DE",)"
        R"("userRegionCode":"BE","variant":"default","version":"1.0.0"})";
};

}  // namespace BridgeTest
