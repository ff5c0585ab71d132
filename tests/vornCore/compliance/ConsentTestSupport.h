#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>

#include "RecordingComplianceCallbacks.h"
#include "SdkTest.h"
#include "consent/ConsentSdkControl.h"
#include "core/compliance/CompliancePlugin.h"
#include "core/utils/logger/LoggerConstants.h"
#include "ui/ViewController.h"
#include "userdefaults/UserDefaults.h"

// A consent plug-in over the process-wide bridge and the consent SDK stand-in (reset), with a
// recording sink handed in and every log level on.
class ConsentTest : public VornTest::SdkTest {
  protected:
    using Control = VornPlatform::ConsentSdkControl;

    void SetUp() override {
        SdkTest::SetUp();
        Control::reset();
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::DEBUGGING);
        plugin->initialiseCallbacks(sink);
    }
    void TearDown() override {
        Control::waitIdle();
        SdkTest::TearDown();
    }

    static std::string line(const std::string& tag, const std::string& msg) {
        return "[Vorn>" + tag + "] => " + msg;
    }

    // The six settings entries of the stand-in's default data.
    static constexpr const char* kSettings =
        R"({"controllerId":"controller-1","settingsId":"default-settings","userCountryCode":"DE",)"
        R"("userRegionCode":"BE","variant":"default","version":"1.0.0"})";
    static constexpr const char* kFailedStart =
        R"({"s":true,"d":{"ucSettings":{},"status":false,"shouldCollectConsent":false}})";

    std::shared_ptr<VornTest::RecordingComplianceCallbacks> sink =
        std::make_shared<VornTest::RecordingComplianceCallbacks>();
    std::shared_ptr<VornCore::CompliancePlugin> plugin = VornCore::CompliancePlugin::create();
};
