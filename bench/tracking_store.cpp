// The tracking store against raw SQLite, in one run:
//   save to durable        rows/s from the hand-over of a queue to TrackingRepository until its
//                          cut, against raw SQLite inserting the same record texts with the same
//                          schema, PRAGMAs (WAL, synchronous=NORMAL, incremental auto-vacuum) and
//                          150-row transactions, timed in pairs from empty tables; target >= 0.90
//   main-thread share      the copy and cut of one save of a 20,000-entry queue
//   space given back       the database file's size with 20,000 stored rows and after all of them
//                          were deleted as acknowledged
// Every benchmark run starts on a fresh database file of its own, and repetitions run interleaved
// at random; the main-thread figure is the median over its repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/TrackingDbDispatcher.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

using namespace VornCore;

namespace {

namespace fs = std::filesystem;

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
    static const std::string root = VornTest::makeTempDir("vorn-bench-store");
    return root;
}

// A fresh folder below the sandbox, for one benchmark run's database.
std::string freshFolder() {
    static int next = 0;
    const std::string dir = sandbox() + "/run" + std::to_string(next++);
    fs::create_directories(dir);
    return dir;
}

// The core in production (made once per process) and a tracking database on a fresh file.
void openFreshStore() {
    // Statements of an earlier run's repository are done before its file is left behind.
    TrackingDbDispatcher::withDbAndWait([] {});
    VornPlatform::AppDirectories::setRoot(freshFolder());
    static auto vorn =
        Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
    DatabaseProvider::shared().initialize();
}

// Saves `queue` through `repo` and runs the main queue until its cut has emptied it.
bool saveAll(TrackingRepository& repo, const std::shared_ptr<TrackingQueue>& queue) {
    repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
    return VornPlatform::MainQueue::shared().runUntil([&] { return queue->empty(); });
}

// The repository's save against raw SQLite, timed in pairs (VornBench::PairedTimer), each pair
// from empty tables and logs: the same records, saved through the repository until its cut and
// inserted raw.
VornBench::PairedTimer gDurable;

void BM_SaveAgainstRaw(benchmark::State& state) {
    openFreshStore();
    TrackingRepository repo;
    VornBench::RawTrackingTable table(freshFolder());
    for (auto _ : state) {
        state.PauseTiming();
        VornBench::clearSdkTrackingTable();
        table.clear();
        auto queue = makeQueue(kRowsPerSave);
        std::vector<VornBench::RawTrackingTable::Row> rows;
        rows.reserve(queue->size());
        for (const auto& e : *queue)
            rows.push_back({std::string(e->compressedEntry()), std::string(e->b()), std::string(e->rid())});
        state.ResumeTiming();
        const double seconds = gDurable.time(
            [&] {
                if (!saveAll(repo, queue)) state.SkipWithError("save did not finish");
            },
            [&] { table.insert(rows); });
        state.SetIterationTime(seconds);
    }
    VornPlatform::MainQueue::shared().drain();
    state.SetItemsProcessed(state.iterations() * kRowsPerSave);
}

// The main thread's share of one save of a 20,000-entry queue: the copy when the save starts and
// the cut once the database has stored it. The store in between runs on the database executor and
// is not counted.
constexpr int kQueuedForMainThreadSave = 20000;

void BM_SaveMainThreadTime(benchmark::State& state) {
    openFreshStore();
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

BENCHMARK(BM_SaveAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3);
BENCHMARK(BM_SaveMainThreadTime)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10)
    ->Repetitions(5);

// Bytes of the database file and of its write-ahead log.
std::pair<uintmax_t, uintmax_t> fileSizes() {
    const std::string path = DatabaseDriverFactory::databasePath();
    std::error_code ec;
    const uintmax_t db = fs::file_size(path, ec);
    const uintmax_t wal = fs::file_size(path + "-wal", ec);
    return {ec ? 0 : db, ec ? 0 : wal};
}

// Stores 20,000 rows, deletes them all as acknowledged, and prints the file's size before and after.
void printSpaceGivenBack() {
    constexpr int kRows = 20000;
    openFreshStore();
    TrackingRepository repo;
    if (!saveAll(repo, makeQueue(kRows))) {
        std::printf("space given back: the save did not finish\n");
        return;
    }
    TrackingDbDispatcher::withDbAndWait([] {});
    const auto before = fileSizes();
    repo.deleteTrackingDataFromDb(kRows, TableType::TRACKING_DATA);
    TrackingDbDispatcher::withDbAndWait([] {});
    const auto after = fileSizes();
    std::printf(
        "database file with %d rows: %ju bytes (log %ju); after deleting them: %ju bytes (log %ju); "
        "ratio %.3f\n",
        kRows, before.first, before.second, after.first, after.second,
        before.first ? static_cast<double>(after.first) / static_cast<double>(before.first) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);
    if (gDurable.pairs() > 0 && gDurable.ratio() > 0) {
        const double rows = static_cast<double>(gDurable.pairs()) * kRowsPerSave;
        char detail[200];
        std::snprintf(detail, sizeof detail,
                      "%.0f rows/s against raw SQLite's %.0f (same schema, PRAGMAs and 150-row "
                      "transactions), over %ld paired saves of %d rows",
                      rows / gDurable.aSeconds(), rows / gDurable.bSeconds(), gDurable.pairs(), kRowsPerSave);
        VornBench::printFigure("the repository's save to durable storage, against raw SQLite",
                               gDurable.ratio(), "", VornBench::Target::atLeast(0.9), 2, detail);
    }
    const double mainThread = reporter.medianTime("BM_SaveMainThreadTime");
    if (mainThread > 0)
        std::printf("main-thread time of one save (copy and cut) with %d queued: %.0f us (median)\n",
                    kQueuedForMainThreadSave, mainThread);
    printSpaceGivenBack();
    TrackingDbDispatcher::withDbAndWait([] {});
    std::error_code ec;
    fs::remove_all(sandbox(), ec);
    return 0;
}
