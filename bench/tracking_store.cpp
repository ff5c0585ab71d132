// Rows per second through TrackingRepository's save, beside a raw SQLite prepared-statement
// insert of the same record texts in 150-row transactions on the same file system, in the same
// run. Prints both rates and their ratio (the repository should reach at least 0.7 of raw).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingBridgeSpecific.h"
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
    queue->reserve(static_cast<size_t>(rows));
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

void BM_RepositorySave(benchmark::State& state) {
    sandbox();
    static auto vorn =
        Vorn::create("bench", "1", std::make_shared<VornTest::RecordingBridgeSpecific>(), "vorn_prod");
    DatabaseProvider::shared().initialize();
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

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

void BM_RawSqliteInsert(benchmark::State& state) {
    const std::string dir = sandbox() + "/raw";
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    check(
        db,
        sqlite3_open_v2((dir + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        "open");
    sqlite3_busy_timeout(db, 5000);
    check(db, sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), "wal");
    // The benchmark function runs several times; like the repository's table, this one keeps
    // growing across runs, so that both insert into tables of about the same size.
    std::string create = AppDatabaseSchema::CREATE_TRACKING_DATA;
    create.replace(0, std::string("CREATE TABLE").size(), "CREATE TABLE IF NOT EXISTS");
    check(db, sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), "create");
    sqlite3_stmt* insert = nullptr;
    check(
        db,
        sqlite3_prepare_v2(
            db, "INSERT OR IGNORE INTO tracking_data (id, trackId, dataHash, b, rid)\nVALUES (?, ?, ?, ?, ?)",
            -1, &insert, nullptr),
        "prepare");
    int64_t id = -1;
    sqlite3_stmt* maxId = nullptr;
    check(db, sqlite3_prepare_v2(db, "SELECT MAX(id) FROM tracking_data", -1, &maxId, nullptr),
          "prepare max");
    if (sqlite3_step(maxId) == SQLITE_ROW && sqlite3_column_type(maxId, 0) != SQLITE_NULL)
        id = sqlite3_column_int64(maxId, 0);
    sqlite3_finalize(maxId);
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = makeQueue(kRowsPerSave);
        std::vector<std::string> records;
        records.reserve(queue->size());
        for (const auto& e : *queue) records.push_back(e->getCompressedEntryWithRefId(e->rid()));
        state.ResumeTiming();
        for (size_t first = 0; first < records.size(); first += TrackingRepository::BATCH_SIZE) {
            check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
            const size_t last = std::min(records.size(), first + TrackingRepository::BATCH_SIZE);
            for (size_t i = first; i < last; ++i) {
                const TrackingEntry& e = *(*queue)[i];
                ++id;
                sqlite3_bind_int64(insert, 1, id);
                sqlite3_bind_int64(insert, 2, id % 10000);
                sqlite3_bind_text(insert, 3, records[i].data(), static_cast<int>(records[i].size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, e.b().data(), static_cast<int>(e.b().size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 5, e.rid().data(), static_cast<int>(e.rid().size()), SQLITE_STATIC);
                check(db, sqlite3_step(insert), "insert");
                sqlite3_reset(insert);
            }
            check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRowsPerSave);
}

// Commits wait for fsync, whose cost drifts with whatever else the machine writes; so each runs
// several times, interleaved at random (see main), and the medians are compared.
BENCHMARK(BM_RepositorySave)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_RawSqliteInsert)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);

// Keeps the rows/s of every repetition of each benchmark, to print the medians and their ratio.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates[run.run_name.function_name].push_back(it->second.value);
        }
    }

    double median(const std::string& name) const {
        auto it = rates.find(name);
        if (it == rates.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

  private:
    std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double repo = reporter.median("BM_RepositorySave");
    const double raw = reporter.median("BM_RawSqliteInsert");
    if (repo > 0 && raw > 0) {
        std::printf(
            "repository save: %.0f rows/s (median)\nraw SQLite insert: %.0f rows/s (median)\n"
            "ratio: %.2f (target >= 0.70)\n",
            repo, raw, repo / raw);
    }
    std::error_code ec;
    std::filesystem::remove_all(sandbox(), ec);
    return 0;
}
