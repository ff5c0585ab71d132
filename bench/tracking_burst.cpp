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
#include <string>

#include "BenchApp.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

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
    VornBench::ChannelApp app("vorn-bench-burst");
    VornCore::TrackBridge& bridge = app.bridge();
    const auto track = bridge.track();

    size_t peakQueue = 0;
    long accepted = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < events;) {
        const long count = std::min(events - i, 100L);
        // Encoded on the Dart side, apart from the SDK's memory in a real app; here it is one
        // call's bytes at a time.
        auto reply = app.send(VornBench::trackEntriesCall(i, count));
        i += count;
        const VornPlatform::EncodableValue value = reply->value();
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
    std::filesystem::remove_all(app.root, ec);
    return dropped == 0 && left == 0 ? 0 : 1;
}
