// Memory under a burst: N events (1,000,000 unless the first argument says otherwise) sent as
// "Vitals.track.trackEntries" calls of 100 events through the channel stand-in, as fast as the
// game can send them, into the real tracking store. Prints the peak length of the engine's queue,
// the process's peak resident memory beside its target (<= 250 MB), and whether every event was
// stored: the queue empty after a forced save and nothing dropped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"
#include "flutter/TestEngine.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;

namespace {

// The process's peak resident memory in MB (VmHWM), 0 when it cannot be read.
double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long events = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const std::string root = VornTest::makeTempDir("vorn-bench-burst");
    VornPlatform::AppDirectories::setRoot(root);
    auto keys = std::make_unique<VornTest::KeyTableFixture>();
    PlovaCode::VornProviderIntegration::initialize();
    auto vorn = VornCore::Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(),
                                       "vorn_prod");
    auto config = std::make_shared<VornConfiguration>(
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, false), nullptr, nullptr),
        nullptr);
    BridgeState::setModules(std::make_shared<VornModules>(*config));
    VornPlatform::TestEngine engine;
    PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    PlovaVornSdkFlutterBridgePlugin::initialise(config);
    auto router = BridgeState::vitalsRouterAs<VitalsRouter>();
    if (!router || !router->trackRouter() || !router->trackRouter()->track()) {
        std::fprintf(stderr, "no tracking router\n");
        return 1;
    }
    VornCore::TrackBridge& bridge = *router->trackRouter()->track();
    const auto track = bridge.track();

    size_t peakQueue = 0;
    long accepted = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < events;) {
        EncodableList batch;
        for (long end = std::min(events, i + 100); i < end; ++i) {
            EncodableMap map;
            for (const auto& [k, v] : VornBench::gameEvent(i)) map.insert_or_assign(k, v);
            batch.emplace_back(std::move(map));
        }
        const EncodableValue args = EncodableMap{{"trackEntries", std::move(batch)}, {"force", false}};
        auto reply =
            engine.invoke(PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, "Vitals.track.trackEntries", &args);
        const EncodableValue value = reply->value();
        if (const auto* n = std::get_if<int32_t>(&value)) accepted += *n;
        peakQueue = std::max(peakQueue, track->pendingTracking().size());
    }
    const double intakeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bridge.save(true);
    auto& main = VornPlatform::MainQueue::shared();
    main.runUntil([&] { return track->pendingTracking().empty(); }, std::chrono::minutes(10));
    main.drain();
    const double totalSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t dropped = track->trackingRepository()->droppedEntries(VornCore::TableType::TRACKING_DATA);
    const size_t left = track->pendingTracking().size();

    std::printf(
        "burst of %ld events (%ld accepted) through the channel: intake %.1f s, stored after %.1f s\n",
        events, accepted, intakeSeconds, totalSeconds);
    std::printf(
        "peak queue %zu entries; peak RSS %.0f MB (target <= 250 MB); dropped %llu, left queued %zu%s\n",
        peakQueue, peakRssMb(), static_cast<unsigned long long>(dropped), left,
        dropped == 0 && left == 0 ? " (nothing dropped)" : " (EVENTS LOST)");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return dropped == 0 && left == 0 ? 0 : 1;
}
