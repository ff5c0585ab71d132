// The cost of the method channel on the tracking path: one "Vitals.track.trackEntries" call of 100
// events through the channel stand-in and the standard codec (encoding, dispatch, argument reading,
// the reply), against 100 direct TrackBridge::trackEntry calls on the same facade. Printed at the
// end as the ratio of the medians over the repetitions, beside its reference (the direct calls)
// and its target (<= 1.8).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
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
#include "flutter/TestEngine.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;

namespace {

constexpr int kEvents = 100;

// The app in production (errors only in the log), with the plug-in registered on a test engine
// and its vitals router made by the start-up's path; both benchmarks feed the router's facade.
struct App {
    std::string root = VornTest::makeTempDir("vorn-bench-channel");
    std::unique_ptr<VornTest::KeyTableFixture> keys;
    std::shared_ptr<VornCore::Vorn> vorn;
    VornPlatform::TestEngine engine;
    std::shared_ptr<VitalsRouter> router;

    App() {
        VornPlatform::AppDirectories::setRoot(root);
        keys = std::make_unique<VornTest::KeyTableFixture>();
        PlovaCode::VornProviderIntegration::initialize();
        vorn = VornCore::Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(),
                                      "vorn_prod");
        auto config = std::make_shared<VornConfiguration>(
            std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, false), nullptr, nullptr),
            nullptr);
        BridgeState::setModules(std::make_shared<VornModules>(*config));
        PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
        PlovaVornSdkFlutterBridgePlugin::initialise(config);
        router = BridgeState::vitalsRouterAs<VitalsRouter>();
        if (!router || !router->trackRouter() || !router->trackRouter()->track())
            throw std::runtime_error("no tracking router");
    }
    VornCore::TrackBridge& bridge() { return *router->trackRouter()->track(); }

    // Stores whatever is queued and waits until it is committed and cut from the queue.
    void flush() {
        bridge().save(true);
        auto& main = VornPlatform::MainQueue::shared();
        main.runUntil([&] { return bridge().track()->pendingTracking().empty(); });
        main.drain();
    }
};

App& app() {
    static App a;
    return a;
}

void BM_ChannelTrackEntries(benchmark::State& state) {
    App& a = app();
    EncodableList list;
    for (int i = 0; i < kEvents; ++i) {
        EncodableMap map;
        for (const auto& [k, v] : VornBench::gameEvent(i)) map.insert_or_assign(k, v);
        list.push_back(std::move(map));
    }
    const EncodableValue args = EncodableMap{{"trackEntries", std::move(list)}, {"force", false}};
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();
        state.ResumeTiming();
        auto reply = a.engine.invoke(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME,
                                     "Vitals.track.trackEntries", &args);
        benchmark::DoNotOptimize(reply);
        if (reply->value() != EncodableValue(int32_t{kEvents})) state.SkipWithError("wrong reply");
    }
    a.flush();
}

void BM_DirectTrackEntry(benchmark::State& state) {
    App& a = app();
    std::vector<std::optional<VornCore::TrackBridge::TrackingMap>> events;
    for (int i = 0; i < kEvents; ++i) events.emplace_back(VornBench::gameEvent(i));
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();
        state.ResumeTiming();
        for (const auto& e : events) a.bridge().trackEntry(e);
    }
    a.flush();
}

}  // namespace

BENCHMARK(BM_ChannelTrackEntries)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(9);
BENCHMARK(BM_DirectTrackEntry)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(9);

int main(int argc, char** argv) {
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);
    const double channel = reporter.medianTime("BM_ChannelTrackEntries");
    const double direct = reporter.medianTime("BM_DirectTrackEntry");
    if (channel > 0 && direct > 0) {
        std::printf(
            "100 events (medians of %zu repetitions): one trackEntries call through the channel %.1f us, "
            "reference 100 direct trackEntry calls %.1f us; ratio %.2f (target <= 1.8)\n",
            reporter.times["BM_ChannelTrackEntries"].size(), channel, direct, channel / direct);
    }
    std::error_code ec;
    std::filesystem::remove_all(app().root, ec);
    return 0;
}
