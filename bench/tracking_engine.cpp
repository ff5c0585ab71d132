// The tracking engine's costs, each printed at the end beside its target:
//   intake on the main thread          ns per event through TrackBridge::trackEntry (median, <= 1 us)
//   memory per queued event            heap bytes an event holds while it waits in the queue (<= 512)
//   building and signing a batch       a 500-row upload batch: repair, sanitize, data map, signature, JSON
//   intake to durable storage          events/s from trackEntry until the save committed them, against
//                                      a raw SQLite insert of as many records, timed in pairs from
//                                      empty tables; the rates over all pairs (>= 0.9)
//   inserts per stored row             row inserts the store ran per row it kept, with a forced save
//                                      every 1,000 events while the main loop turns (target 1.0)
// Every figure is the median over its repetitions, and each repetition starts from the state it
// means (an empty queue, the last used row id marked), whatever ran before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "KeyTableFixture.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "SqliteFileReader.h"
#include "VornProviderIntegration.h"
#include "appdirs/AppDirectories.h"
#include "client/TrackBridge.h"
#include "client/Vorn.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/track/BaseTrackingRequestHandler.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"
#include "foundation/NoDestructor.h"

// --- Heap bytes allocated less bytes freed while counting is on, for the memory figure. Off,
// the allocator costs what it always does, so the timings do not carry the counting. ---
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gLiveBytes{0};
void* countedAlloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (gCounting.load(std::memory_order_relaxed))
        gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void countedFree(void* p) noexcept {
    if (!p) return;
    if (gCounting.load(std::memory_order_relaxed))
        gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    return countedAlloc(n);
}
void* operator new[](std::size_t n) {
    return countedAlloc(n);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

using namespace VornCore;

namespace {

// Events of one repetition of the intake benchmark: a burst that the engine queues whole (a save
// starts at the 150th, and with the main loop not turning none is cut), stored between
// repetitions.
constexpr int kBurst = 20000;
// Events of one pair of the durable-storage benchmark.
constexpr int kDurableEvents = 10000;
long gNextEvent = 0;

// A typical game event; every one distinct (the store keeps one row per record text).
TrackBridge::TrackingMap gameEvent() {
    return VornBench::gameEvent(gNextEvent++);
}

std::vector<std::optional<TrackBridge::TrackingMap>> gameEvents(int count) {
    std::vector<std::optional<TrackBridge::TrackingMap>> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.emplace_back(gameEvent());
    return out;
}

// The app: a sandbox, a throw-away key table, the crypto providers and the core in production
// (so the log writes errors only, as on a player's device), and the tracking facade.
struct App {
    std::string root = VornTest::makeTempDir("vorn-bench-engine");
    std::unique_ptr<VornTest::KeyTableFixture> keys;
    std::shared_ptr<Vorn> vorn;
    std::unique_ptr<TrackBridge> bridge;

    App() {
        VornPlatform::AppDirectories::setRoot(root);
        keys = std::make_unique<VornTest::KeyTableFixture>();
        PlovaCode::VornProviderIntegration::initialize();
        vorn = Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
        bridge = std::make_unique<TrackBridge>(false);
    }
    Track& engine() { return *bridge->track(); }

    // Stores whatever is queued and waits until it is committed and cut from the queue.
    void flush() { VornBench::flushTracking(*bridge); }
};

App& app() {
    static VornPlatform::NoDestructor<App> instance;  // lives to the end of the process, like an app's core
    return *instance;
}

void BM_IntakeOnMainThread(benchmark::State& state) {
    App& a = app();
    a.flush();  // each repetition starts with an empty queue and a save just done
    // A game hands over a map it has just made, so the maps are few and warm.
    const auto events = gameEvents(256);
    size_t next = 0;
    for (auto _ : state) {
        a.bridge->trackEntry(events[next]);
        next = (next + 1) % events.size();
    }
    a.flush();
}

void BM_MemoryPerQueuedEvent(benchmark::State& state) {
    App& a = app();
    constexpr int kEvents = 10000;
    double bytesPerEvent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();  // a save just ran, so none runs while the queue fills
        auto events = gameEvents(kEvents);
        gLiveBytes = 0;
        gCounting = true;
        state.ResumeTiming();
        for (const auto& e : events) a.bridge->trackEntry(e);
        state.PauseTiming();
        gCounting = false;
        bytesPerEvent = static_cast<double>(gLiveBytes.load()) / kEvents;
        a.flush();
        state.ResumeTiming();
    }
    state.counters["bytes_per_event"] = bytesPerEvent;
}

void BM_BuildAndSignBatch500(benchmark::State& state) {
    App& a = app();
    std::vector<TrackingEntity> rows;
    for (int i = 0; i < TrackConstants::MAX_TRACKING_ONE_SHOT; ++i) {
        const auto map = gameEvent();
        TrackingEntry e(map.at("k"), map.at("p"), map.at("c"), map.at("o"), map.at("f"), map.at("g"),
                        map.at("s"), "coins-250", map.at("oppId"), std::stoll(map.at("cc")),
                        i % 7 == 0 ? "0" : "1042", 0, i % 5 == 0 ? "" : "rid-7f3a", "");
        rows.emplace_back(i, i % 10000, e.getCompressedEntryWithRefId(e.rid()), std::string(e.b()),
                          std::string(e.rid()));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        auto batch = std::make_shared<const TrackingBatch>(
            a.engine().buildBatch(rows, TableType::TRACKING_DATA, "ref-1"));
        auto request = a.engine().makeBatchRequest(batch, "qv-1");
        auto fields = request->requestMessage();
        bytes = fields["data"].size();
        benchmark::DoNotOptimize(fields);
    }
    state.counters["data_bytes"] = static_cast<double>(bytes);
}

// Intake to durable storage against raw SQLite, measured in pairs: each iteration times the engine
// (trackEntry for every event, the main loop turning after every 100 as between a game's calls
// of 100 events, a forced save, until the queue is cut empty) and a raw insert of the same number
// of records (prebuilt, with one prepared statement in the store's transactions, into a table of
// the same schema and PRAGMAs), the two in alternating order, so that both see the same drift of
// the disk. Each pair starts from empty tables and empty logs, so that both sides write into tables
// of one size and meet the log's checkpoint at the same row. The figure is the rate over all pairs,
// each side's events over its total time.
VornBench::PairedTimer gDurable;  // the engine, against raw SQLite

void BM_IntakeToDurableAgainstRaw(benchmark::State& state) {
    App& a = app();
    auto& main = VornPlatform::MainQueue::shared();
    static VornPlatform::NoDestructor<VornBench::RawTrackingTable> table(a.root + "/raw");
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();  // the save spacing then keeps the intake from saving on its own
        VornBench::clearSdkTrackingTable();
        table->clear();
        auto events = gameEvents(kDurableEvents);
        // The same records the engine stores, made from the same kind of host events.
        std::vector<VornBench::RawTrackingTable::Row> rows;
        rows.reserve(kDurableEvents);
        for (int i = 0; i < kDurableEvents; ++i) rows.push_back(VornBench::storedRowOf(gNextEvent++));
        state.ResumeTiming();
        const double engineSeconds = gDurable.time(
            [&] {
                for (size_t i = 0; i < events.size(); ++i) {
                    a.bridge->trackEntry(events[i]);
                    if (i % 100 == 99) main.runPending();
                }
                a.bridge->save(true);
                if (!main.runUntil([&] { return a.engine().pendingTracking().empty(); }))
                    state.SkipWithError("save did not finish");
            },
            [&] { table->insert(rows); });
        state.SetIterationTime(engineSeconds);
    }
    state.SetItemsProcessed(state.iterations() * kDurableEvents);
}

// Every insert uses up one row id, stored or not, so the ids a run used over the rows it added
// is the number of inserts per stored row. Inserts that stored nothing (the intake benchmark's
// repeated events, say) use ids above the largest stored one, so the repetition first stores one
// new event: its row holds the last id used before the run.
void BM_InsertsPerRowUnderForcedSaves(benchmark::State& state) {
    App& a = app();
    auto& main = VornPlatform::MainQueue::shared();
    constexpr int kEvents = 20000;
    const auto idsAndRows = [] {
        VornTest::SqliteFileReader db(DatabaseDriverFactory::databasePath());
        return std::make_pair(db.integer("SELECT MAX(id) FROM tracking_data").value_or(-1),
                              db.integer("SELECT COUNT(*) FROM tracking_data").value_or(0));
    };
    double insertsPerRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();
        a.bridge->trackEntry(gameEvent());
        a.flush();
        const auto before = idsAndRows();
        auto events = gameEvents(kEvents);
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i) {
            a.bridge->trackEntry(events[static_cast<size_t>(i)]);
            if (i % 500 == 499) main.runPending();
            if (i % 1000 == 999) a.bridge->save(true);
        }
        a.flush();
        state.PauseTiming();
        const auto after = idsAndRows();
        const auto rows = after.second - before.second;
        insertsPerRow =
            rows > 0 ? static_cast<double>(after.first - before.first) / static_cast<double>(rows) : 0;
        state.ResumeTiming();
    }
    state.counters["inserts_per_row"] = insertsPerRow;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_IntakeOnMainThread)->Iterations(kBurst)->Repetitions(15);
BENCHMARK(BM_MemoryPerQueuedEvent)->Iterations(3)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BuildAndSignBatch500)->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_IntakeToDurableAgainstRaw)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3);
BENCHMARK(BM_InsertsPerRowUnderForcedSaves)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);

    using VornBench::Target;
    const double intakeNs = reporter.medianTime("BM_IntakeOnMainThread");
    if (intakeNs > 0) {
        const auto& runs = reporter.times["BM_IntakeOnMainThread"];
        VornBench::printFigure(
            "intake on the main thread (median)", intakeNs, "ns/event", Target::atMost(1000), 0,
            "fastest repetition " +
                std::to_string(static_cast<long>(*std::min_element(runs.begin(), runs.end()))));
    }
    const double bytesPerEvent = reporter.medianCounter("BM_MemoryPerQueuedEvent", "bytes_per_event");
    if (bytesPerEvent > 0)
        VornBench::printFigure("memory per queued event (median)", bytesPerEvent, "bytes",
                               Target::atMost(512), 0);
    const double batchUs = reporter.medianTime("BM_BuildAndSignBatch500");
    if (batchUs > 0)
        VornBench::printFigure("building and signing a 500-row batch (median)", batchUs, "us", Target::none(),
                               0, "no target of its own: a share of each delivery cycle (bench_delivery)");
    if (gDurable.pairs() > 0 && gDurable.ratio() > 0) {
        const double events = static_cast<double>(gDurable.pairs()) * kDurableEvents;
        char detail[200];
        std::snprintf(detail, sizeof detail,
                      "%.0f events/s against raw SQLite's %.0f rows/s, over %ld paired runs of %d events",
                      events / gDurable.aSeconds(), events / gDurable.bSeconds(), gDurable.pairs(),
                      kDurableEvents);
        VornBench::printFigure("intake to durable storage, against raw SQLite", gDurable.ratio(), "",
                               Target::atLeast(0.9), 2, detail);
    }
    const double insertsPerRow =
        reporter.medianCounter("BM_InsertsPerRowUnderForcedSaves", "inserts_per_row");
    if (insertsPerRow > 0) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "%.0f events/s (median)",
                      reporter.medianRate("BM_InsertsPerRowUnderForcedSaves"));
        VornBench::printFigure("inserts per stored row, a forced save every 1,000 events (median)",
                               insertsPerRow, "", Target::atMost(1.0), 2, detail);
    }
    std::error_code ec;
    std::filesystem::remove_all(app().root, ec);
    return 0;
}
