// A host of the SDK: creates the core in the staging environment, as the app's start-up does, and
// prints its environment, version and directories. The app's root folder is VORN_APP_ROOT (see
// README), so a run can be pointed at a scratch directory.
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/constants/PlatformType.h"
#include "core/constants/Version.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/TimeUtils.h"
#include "dispatch/MainQueue.h"

namespace {

// The game-specific callbacks an app supplies; this host has no game behind it.
class DemoBridge : public VornCore::IVornBridgeSpecific {
public:
    void analyticsLogEvent(const std::string& name, const std::optional<std::map<std::string, std::string>>&) override {
        std::cout << "analytics event: " << name << "\n";
    }
    void analyticsLogException(std::exception_ptr) override { std::cout << "analytics exception reported\n"; }
    void appleFirebaseAuthentication(const std::string&, const std::string&) override {}
    std::string getBuildNumber() override { return "1"; }
    std::string getFlutterDocumentDirPath() override { return VornPlatform::AppDirectories::documents().value_or(""); }
    std::string getFlutterGameShortName() override { return "demo"; }
    std::string loadFromLocalStorage(const std::string&) override { return ""; }
    void setToLocalStorage(const std::string&, const std::string&) override {}
    void trackCounter(const std::string& k, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {
        std::cout << "counter event: " << k << "\n";
    }
};

}  // namespace

int main() {
    using VornCore::VornConstants;
    using VornPlatform::AppDirectories;

    auto vorn = VornCore::Vorn::create("demo-game", "1", std::make_shared<DemoBridge>(), VornConstants::STAGING_ENV);
    if (!vorn) {
        std::cerr << "vorn_demo: the core could not be created\n";
        return 1;
    }
    // The host owns the main thread's queue: serve what start-up queued.
    VornPlatform::MainQueue::shared().runPending();

    std::cout << "Vorn SDK " << VornCore::Version::getNativeSdkVersion() << " on "
              << VornCore::PlatformType::getPlatform() << "\n"
              << "environment:          " << VornConstants::ENV() << " (" << VornConstants::getEnvString() << ")\n"
              << "game id / cli:        " << vorn->gameId() << " / " << vorn->cli() << "\n"
              << "configuration server: " << VornConstants::MISC_WEB_SERVER_BASE() << "\n"
              << "app root:             " << AppDirectories::root() << "\n"
              << "documents:            " << AppDirectories::documents().value_or("(none)") << "\n"
              << "application support:  " << AppDirectories::applicationSupport() << "\n"
              << "bundle:               " << AppDirectories::bundlePath() << "\n"
              << "flutter assets:       " << AppDirectories::flutterAssetsPath() << "\n"
              << "device identifier:    " << VornCore::getDeviceIdentityId() << "\n"
              << "network check:        " << (VornCore::hasNetworkAccess() ? "allowed" : "not allowed") << "\n"
              << "time stamp:           " << VornCore::getCurrentTimeStamp() << " (UTC offset "
              << VornCore::getClientTimezoneOffset() << " s)\n";
    return 0;
}
