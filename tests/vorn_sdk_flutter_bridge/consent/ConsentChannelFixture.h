#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "SdkTest.h"
#include "consent/ConsentSdkControl.h"
#include "core/utils/logger/LoggerConstants.h"
#include "flutter/TestEngine.h"

namespace BridgeTest {

// The plug-in registered on a test engine in a fresh sandbox, the consent SDK stand-in reset
// (ready, answering at once) and every log level on. Nothing else is started: consent commands
// are served before the SDK's start-up.
class ConsentChannelFixture : public VornTest::SdkTest {
  protected:
    using Control = VornPlatform::ConsentSdkControl;

    void SetUp() override {
        SdkTest::SetUp();
        Control::reset();
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::DEBUGGING);
        VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    }
    void TearDown() override {
        Control::waitIdle();
        SdkTest::TearDown();
    }

    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue* args = nullptr) {
        return engine.invoke(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, method, args);
    }
    // The arguments of the events of that name, in order.
    std::vector<std::string> argumentsOf(const std::string& event) const {
        std::vector<std::string> out;
        for (const auto& e : engine.eventsNamed(event)) out.push_back(std::get<std::string>(e.argument));
        return out;
    }

    // The six settings entries of the stand-in's default data.
    static constexpr const char* kSettings =
        R"({"controllerId":"controller-1","settingsId":"default-settings","userCountryCode":"DE",)"
        R"("userRegionCode":"BE","variant":"default","version":"1.0.0"})";

    VornPlatform::TestEngine engine;
};

}  // namespace BridgeTest
