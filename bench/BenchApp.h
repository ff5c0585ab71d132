// What the channel benchmarks share: the app in production (errors only in the log) with the
// plug-in registered on a test engine and its vitals router made by the start-up's path, and the
// bytes of a "Vitals.track.trackEntries" call as the Dart side sends them.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BridgeState.h"
#include "KeyTableFixture.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "VitalsRouter.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "VornProviderIntegration.h"
#include "appdirs/AppDirectories.h"
#include "client/TrackBridge.h"
#include "client/Vorn.h"
#include "core/vitals/track/Track.h"
#include "dispatch/MainQueue.h"
#include "flutter/MethodCall.h"
#include "flutter/StandardMethodCodec.h"
#include "flutter/TestEngine.h"

namespace VornBench {

class ChannelApp {
  public:
    explicit ChannelApp(const std::string& name) : root(VornTest::makeTempDir(name)) {
        using namespace VornFlutterBridge;
        VornPlatform::AppDirectories::setRoot(root);
        keys_ = std::make_unique<VornTest::KeyTableFixture>();
        PlovaCode::VornProviderIntegration::initialize();
        vorn_ = VornCore::Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(),
                                       "vorn_prod");
        auto config = std::make_shared<VornConfiguration>(
            std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, false), nullptr, nullptr),
            nullptr);
        BridgeState::setModules(std::make_shared<VornModules>(*config));
        PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
        PlovaVornSdkFlutterBridgePlugin::initialise(config);
        router_ = BridgeState::vitalsRouterAs<VitalsRouter>();
        if (!router_ || !router_->trackRouter() || !router_->trackRouter()->track())
            throw std::runtime_error("no tracking router");
    }
    ChannelApp(const ChannelApp&) = delete;
    ChannelApp& operator=(const ChannelApp&) = delete;

    VornCore::TrackBridge& bridge() { return *router_->trackRouter()->track(); }

    // Sends an encoded call on the plug-in's channel and runs it; the reply is in the result.
    std::shared_ptr<VornPlatform::DartCall> send(std::vector<uint8_t> message) {
        return engine.invokeRaw(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME,
                                std::move(message));
    }

    // Stores whatever is queued and waits until it is committed and cut from the queue, and until
    // the log's checkpoint those commits asked for has ended, so that none runs beside what is
    // timed next.
    void flush() {
        VornBench::flushTracking(bridge());
        const auto driver = VornBench::sdkDriver();
        VornPlatform::MainQueue::shared().runUntil([&] { return driver->backgroundCheckpointsIdle(); });
    }

    // The app's files; the program removes them when it is done.
    const std::string root;
    VornPlatform::TestEngine engine;

  private:
    std::unique_ptr<VornTest::KeyTableFixture> keys_;
    std::shared_ptr<VornCore::Vorn> vorn_;
    std::shared_ptr<VornFlutterBridge::VitalsRouter> router_;
};

// The bytes of one "Vitals.track.trackEntries" call (force false) carrying gameEvent(first) ..
// gameEvent(first + count - 1), encoded as the Dart side encodes it before it reaches the native
// side.
inline std::vector<uint8_t> trackEntriesCall(long first, long count) {
    using VornPlatform::EncodableList;
    using VornPlatform::EncodableMap;
    using VornPlatform::EncodableValue;
    EncodableList list;
    list.reserve(static_cast<size_t>(count));
    for (long n = first; n < first + count; ++n) {
        EncodableMap map;
        for (const auto& [k, v] : gameEvent(n)) map.insert_or_assign(k, v);
        list.emplace_back(std::move(map));
    }
    const VornPlatform::MethodCall call(
        "Vitals.track.trackEntries",
        std::make_unique<EncodableValue>(EncodableMap{{"trackEntries", std::move(list)}, {"force", false}}));
    return VornPlatform::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
}

}  // namespace VornBench
