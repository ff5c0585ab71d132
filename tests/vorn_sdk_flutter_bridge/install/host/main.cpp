// The smallest embedding application: registers the plug-in with the engine, starts the SDK
// with tracking on, then plays the Dart side for two calls over the method channel. Exits 0 when
// both replies are what the SDK answers.
//   vorn_installed_host APP_FOLDER
#include <iostream>
#include <memory>
#include <string>

#include "IVornGameSpecific.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "VornBridge.h"
#include "VornConfiguration.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "dispatch/MainQueue.h"
#include "flutter/EncodableValue.h"
#include "flutter/TestEngine.h"

namespace {

using VornFlutterBridge::IVornGameSpecific;

// Plays both ends of the channel in one process and turns the outcome into an exit code: 2 for a
// wrong argument count, 1 when the start or a reply is wrong, 0 otherwise. App supplies the fixed
// identity texts that the SDK asks its host for and discards the events it is handed. The order in
// main() matters: folder and main queue first, then registration, then VornBridge::initialise, and
// only then the calls.
class App : public IVornGameSpecific {
  public:
    std::string getBuildNumber() override { return "1"; }
    std::string getQvId() override { return "player-1"; }
    std::string getRidForTracking() override { return "rid-1"; }
    void analyticsLogEvent(const std::string&,
                           const std::optional<std::map<std::string, std::string>>&) override {}
    void analyticsLogException(const VornPlatform::PlatformError&) override {}
    std::string getFlutterGameShortName() override { return "host"; }
    void trackCounter(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
    void appleFirebaseAuthentication(const std::string&, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    using namespace VornFlutterBridge;
    // The program name counts as the first argument, so 2 means exactly one folder was given.
    if (argc != 2) {
        std::cerr << "usage: vorn_installed_host APP_FOLDER\n";
        return 2;
    }
    VornPlatform::AppDirectories::setRoot(argv[1]);
    // Makes this thread the main one before the engine or the SDK can post work to the queue.
    VornPlatform::MainQueue::shared().bindToCurrentThread();

    VornPlatform::TestEngine engine;
    PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    // Only tracking gets a record, switched on and with its filter off. The null records leave
    // experiments and runtimes without a router.
    auto vitals =
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, false), nullptr, nullptr);
    auto config = std::make_shared<VornConfiguration>(vitals, nullptr);
    // Has to come before the vitals call below, which the plug-in leaves unanswered until the
    // routers exist.
    VornBridge::initialise("host-game", "1", std::make_shared<App>(), "vorn_staging", config);
    if (!VornBridge::isInitDone() || !VornBridge::core()) {
        std::cerr << "the SDK did not start\n";
        return 1;
    }

    const auto channel = PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME;
    auto version = engine.invoke(channel, "getNativeSdkVersion");
    // Kept in a named local because get_if returns a pointer into the object it is given, and
    // versionText is used until the last line of main().
    const VornPlatform::EncodableValue versionValue = version->value();
    const auto* versionText = std::get_if<std::string>(&versionValue);
    VornPlatform::EncodableList entries{VornPlatform::EncodableValue(VornPlatform::EncodableMap{
        {VornPlatform::EncodableValue("k"), VornPlatform::EncodableValue("level_end")}})};
    // Sends a single entry, so the number of accepted entries in the reply must be 1.
    auto tracked = engine.invoke(
        channel, "Vitals.track.trackEntries",
        VornPlatform::EncodableValue(VornPlatform::EncodableMap{
            {VornPlatform::EncodableValue("trackEntries"), VornPlatform::EncodableValue(entries)},
            {VornPlatform::EncodableValue("force"), VornPlatform::EncodableValue(false)}}));
    if (version->kind() != VornPlatform::ReplyKind::Value || versionText == nullptr || versionText->empty()) {
        std::cerr << "getNativeSdkVersion: no version text\n";
        return 1;
    }
    const VornPlatform::EncodableValue trackedValue = tracked->value();
    // Matches a 32-bit count only; another number kind gives null here, which the check below
    // tests before it reads the count.
    const auto* trackedCount = std::get_if<int32_t>(&trackedValue);
    if (tracked->kind() != VornPlatform::ReplyKind::Value || trackedCount == nullptr || *trackedCount != 1) {
        std::cerr << "Vitals.track.trackEntries did not accept the event\n";
        return 1;
    }
    std::cout << "installed SDK " << *versionText << " answered over the channel\n";
    return 0;
}
