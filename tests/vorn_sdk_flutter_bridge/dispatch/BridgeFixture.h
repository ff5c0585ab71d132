#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "core/utils/logger/LoggerConstants.h"
#include "flutter/TestEngine.h"

namespace BridgeTest {

// A test engine with the plug-in registered, the core's log level at debug (so the routers'
// debug lines show) and the system log captured.
class BridgeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::DEBUGGING);
        VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    }

    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue* args = nullptr) {
        return engine.invoke(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, method, args);
    }

    VornTest::LogCapture log;
    VornPlatform::TestEngine engine;
};

}  // namespace BridgeTest
