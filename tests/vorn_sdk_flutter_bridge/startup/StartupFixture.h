/*
 * Builds configurations with all records present and gives tests a fixture that starts the bridge
 * with fixed game identifiers and a recording application. Tests start through the fixture, then
 * read the bridge's static state and the counters the application received.
 */
#pragma once

#include <memory>
#include <string>

#include "BridgeState.h"
#include "RecordingGameSpecific.h"
#include "SdkTest.h"
#include "VornBridge.h"
#include "VornConfiguration.h"
#include "VornModules.h"

namespace StartupTest {

using namespace VornFlutterBridge;

// A configuration with the given modules on (every record present).
inline std::shared_ptr<VornConfiguration> configWith(bool tracking, bool experiments, bool runtimes,
                                                     bool users, bool apple = false) {
    // The tracking filter and Facebook sign-in stay off here; a test that needs the filter, or a
    // null record, builds its own configuration.
    return std::make_shared<VornConfiguration>(
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(tracking, false),
                                       std::make_shared<ExperimentsConfigs>(experiments),
                                       std::make_shared<RuntimesConfigs>(runtimes)),
        std::make_shared<UsersConfig>(users, std::make_shared<UsersAuthConfig>(
                                                 std::make_shared<AuthLoginMethodsConfig>(false, apple))));
}

// A fresh sandbox, the log captured, and the embedding-app stand-in.
class StartupFixture : public VornTest::SdkTest {
  protected:
    void start(std::shared_ptr<VornConfiguration> config, const std::string& env = "vorn_staging") {
        VornBridge::initialise("g1", "7", app, env, std::move(config));
    }

    // Kept by the fixture after the bridge has received it, so tests can read what it recorded.
    std::shared_ptr<VornTest::RecordingGameSpecific> app =
        std::make_shared<VornTest::RecordingGameSpecific>();
};

}  // namespace StartupTest
