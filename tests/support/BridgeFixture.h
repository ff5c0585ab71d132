#pragma once

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PluginChannel.h"
#include "core/utils/logger/LoggerConstants.h"

namespace BridgeTest {

// A test engine with the plug-in registered, the core's log level at debug (so the routers'
// debug lines show) and the system log captured.
class BridgeFixture : public ::testing::Test, protected VornTest::PluginChannel {
  protected:
    void SetUp() override {
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::DEBUGGING);
        registerPlugin();
    }

    VornTest::LogCapture log;
};

}  // namespace BridgeTest
