// The cost of the method channel on the tracking path: one "Vitals.track.trackEntries" call of 100
// events through the channel stand-in and the standard codec (decoding, dispatch, argument reading,
// the reply), against 100 direct TrackBridge::trackEntry calls on the same facade. The call's bytes
// are encoded once before the timed region: the Dart side encodes them in its own isolate, outside
// the native side whose cost this measures. Printed at the end as the ratio of the medians over
// the repetitions, beside its reference (the direct calls) and its target (<= 1.8).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "BenchApp.h"
#include "BenchFigures.h"

using VornPlatform::EncodableValue;

namespace {

constexpr int kEvents = 100;

VornBench::ChannelApp& app() {
    static VornBench::ChannelApp a("vorn-bench-channel");
    return a;
}

void BM_ChannelTrackEntries(benchmark::State& state) {
    VornBench::ChannelApp& a = app();
    const std::vector<uint8_t> message = VornBench::trackEntriesCall(0, kEvents);
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();
        std::vector<uint8_t> bytes = message;  // the engine's buffer, handed over
        state.ResumeTiming();
        auto reply = a.send(std::move(bytes));
        benchmark::DoNotOptimize(reply);
        if (reply->value() != EncodableValue(int32_t{kEvents})) state.SkipWithError("wrong reply");
    }
    a.flush();
}

void BM_DirectTrackEntry(benchmark::State& state) {
    VornBench::ChannelApp& a = app();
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

BENCHMARK(BM_ChannelTrackEntries)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(15);
BENCHMARK(BM_DirectTrackEntry)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(15);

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
