// Rows per second through TrackingRepository's save, beside a raw SQLite prepared-statement
// insert of the same record texts in 150-row transactions on the same file system, in the same
// run. Prints both rates and their ratio (the repository should reach at least 0.7 of raw), and the
// main thread's share (copy and cut) of one save of a 20,000-entry queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

using namespace VornCore;

namespace {

constexpr int kRowsPerSave = 1500;
long gNextEvent = 0;

std::shared_ptr<TrackingQueue> makeQueue(int rows) {
    auto queue = std::make_shared<TrackingQueue>();
    for (int i = 0; i < rows; ++i) {
        long n = gNextEvent++;
        queue->push_back(std::make_shared<TrackingEntry>(
            "level_end", "world_3", std::to_string(n), "win", "boss", "hard", "x1", "coins:250",
            "opp" + std::to_string(n % 97), 1700000000 + n, "1042", 1, "rid-7f3a", ""));
    }
    return queue;
}

const std::string& sandbox() {
    static const std::string root = [] {
        std::string r = VornTest::makeTempDir("vorn-bench-store");
        VornPlatform::AppDirectories::setRoot(r);
        return r;
    }();
    return root;
}

// The sandbox, the core in production and the tracking database, made once per process.
void openStore() {
    sandbox();
    static auto vorn =
        Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
    DatabaseProvider::shared().initialize();
}

void BM_RepositorySave(benchmark::State& state) {
    openStore();
    TrackingRepository repo;
    auto& main = VornPlatform::MainQueue::shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = makeQueue(kRowsPerSave);
        state.ResumeTiming();
        repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
        // Done when the save's cut has emptied the queue on this (the main) thread.
        if (!main.runUntil([&] { return queue->empty(); })) state.SkipWithError("save did not finish");
    }
    main.drain();
    state.SetItemsProcessed(state.iterations() * kRowsPerSave);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    VornBench::RawTrackingTable table(sandbox() + "/raw");
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = makeQueue(kRowsPerSave);
        std::vector<VornBench::RawTrackingTable::Row> rows;
        rows.reserve(queue->size());
        for (const auto& e : *queue)
            rows.push_back(
                {e->getCompressedEntryWithRefId(e->rid()), std::string(e->b()), std::string(e->rid())});
        state.ResumeTiming();
        table.insert(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRowsPerSave);
}

// The main thread's share of one save of a 20,000-entry queue: the copy when the save starts and
// the cut once the database has stored it. The store in between runs on the database executor and
// is not counted.
constexpr int kQueuedForMainThreadSave = 20000;

void BM_SaveMainThreadTime(benchmark::State& state) {
    openStore();
    TrackingRepository repo;
    auto& main = VornPlatform::MainQueue::shared();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto queue = makeQueue(kQueuedForMainThreadSave);
        main.drain();
        const auto copyStart = Clock::now();
        repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
        const auto copied = Clock::now();
        // The cut arrives as a main-thread task once the executor has stored the copy.
        while (main.queuedCount() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto cutStart = Clock::now();
        main.runPending();
        const auto cut = Clock::now();
        if (!queue->empty()) state.SkipWithError("the save did not store the whole queue");
        state.SetIterationTime(
            std::chrono::duration<double>((copied - copyStart) + (cut - cutStart)).count());
    }
    main.drain();
}

// Commits wait for fsync, whose cost drifts with whatever else the machine writes; so each runs
// several times, interleaved at random (see main), and the medians are compared.
BENCHMARK(BM_RepositorySave)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_RawSqliteInsert)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_SaveMainThreadTime)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);
    const double repo = reporter.medianRate("BM_RepositorySave");
    const double raw = reporter.medianRate("BM_RawSqliteInsert");
    if (repo > 0 && raw > 0) {
        std::printf(
            "repository save: %.0f rows/s (median)\nraw SQLite insert: %.0f rows/s (median)\n"
            "ratio: %.2f (target >= 0.70)\n",
            repo, raw, repo / raw);
    }
    const double mainThread = reporter.medianTime("BM_SaveMainThreadTime");
    if (mainThread > 0)
        std::printf("main-thread time of one save (copy and cut) with %d queued: %.0f us (median)\n",
                    kQueuedForMainThreadSave, mainThread);
    std::error_code ec;
    std::filesystem::remove_all(sandbox(), ec);
    return 0;
}
